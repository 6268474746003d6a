// The information message: a modal box captioned "Information" with the information icon and one
// OK button that Enter and Esc both press, centred on the screen.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// A button beside OK that does something as the box goes, such as opening a folder.
struct InformationAction {
  QString text;
  std::function<void()> run;
};

// Shows text and waits until the box is dismissed. Non-empty informative text is shown beneath
// the text; non-empty details sit behind the box's details button.
void ShowInformation(const QString &text, const QString &details = {},
                     const QString &informative = {}, const InformationAction &action = {});

// How many of lines, one beneath the other, an information message can show on the primary
// screen with `informative` beneath them and the details pane open: at least one, and all of them
// when there is no screen.
int InformationLinesThatFit(const QStringList &lines, const QString &informative = {});
