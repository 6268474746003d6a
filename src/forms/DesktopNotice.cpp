#include "forms/DesktopNotice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

#include "TApplication.h"

void NotifyDesktop(const QString &summary, const QString &body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // A message rather than a QDBusInterface: the interface would ask the service to describe
  // itself first and wait for the answer on the GUI thread.
  QDBusMessage notify = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // The hint names the desktop entry, so the desktop shows the program's icon and name.
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName());
  notify << TApplication::Title() << 0u << QStringLiteral("orbisk") << summary << body
         << QStringList() << hints << -1;
  // No answer is awaited: the batch's report comes next either way, and without a service the
  // bus answers with an error nobody reads.
  bus.send(notify);
}
