#include "forms/NoStoredSettings.h"

#include <QSettings>

void KeepNoSettings() {
  // A folder below a device file can be neither created nor read, also by root: saving fails
  // quietly and every read finds nothing. On Unix the native format is the INI format.
  const QString nowhere = QStringLiteral("/dev/null/no-settings");
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
}
