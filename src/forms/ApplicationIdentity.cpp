#include "forms/ApplicationIdentity.h"

#include <QApplication>
#include <QIcon>

#include "TApplication.h"

void SetApplicationIdentity() {
  // The pictures live in this static library, where the linker would otherwise drop them.
  Q_INIT_RESOURCE(Orbisk);
  // The name is also the window class the desktop entry's StartupWMClass matches, so the desktop
  // shows the entry's name "Quennet Orbisk" for the program's windows. No application display
  // name is set: Qt would append it to every frame title.
  QApplication::setApplicationName(QStringLiteral("Orbisk"));
  TApplication::setTitle(QStringLiteral("Quennet Orbisk"));
  QApplication::setApplicationVersion(QStringLiteral(ORBISK_VERSION));
  QApplication::setOrganizationName(QStringLiteral("Quennet Software"));
  QApplication::setDesktopFileName(QStringLiteral("orbisk"));
  QIcon icon;
  icon.addFile(QStringLiteral(":/Orbisk-48.png"));
  icon.addFile(QStringLiteral(":/Orbisk-256.png"));
  QApplication::setWindowIcon(icon);
}
