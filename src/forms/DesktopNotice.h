// A notification on the desktop through the freedesktop notification service on the session bus.
#pragma once

#include <QString>

// Shows summary and body as the application's notification; does nothing when there is no
// session bus or no notification service on it.
void NotifyDesktop(const QString &summary, const QString &body);
