// The error box that reports a fault nobody else handled.
#pragma once

#include <QString>

// The message as the box shows it: a full stop is added to a non-empty message whose last
// character sorts after "." (a letter, a digit, ":" and so on).
QString ErrorBoxText(const QString &message);

// Shows the application's title (TApplication::Title(), not Qt's application display name) as
// caption, the error icon, the message and one OK button; waits until it is dismissed.
void ShowErrorBox(const QString &message);
