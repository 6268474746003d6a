#include "forms/DesktopNotice.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

#include "TApplication.h"

void NotifyDesktop(const QString &summary, const QString &body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusInterface notifications(QStringLiteral("org.freedesktop.Notifications"),
                               QStringLiteral("/org/freedesktop/Notifications"),
                               QStringLiteral("org.freedesktop.Notifications"), bus);
  if (!notifications.isValid()) return;
  // The hint names the desktop entry, so the desktop shows the program's icon and name.
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName());
  // No answer is awaited: the batch's report comes next either way.
  notifications.asyncCall(QStringLiteral("Notify"), TApplication::Title(), 0u,
                          QStringLiteral("orbisk"), summary, body, QStringList(), hints, -1);
}
