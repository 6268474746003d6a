#include "forms/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

InstalledTranslations::InstalledTranslations(const QLocale &locale) {
  // Qt's catalogues come with the system's Qt.
  if (qt_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&qt_);
  // The program's: those installed beside it, else the ones built into it.
  const QString installed =
      QCoreApplication::applicationDirPath() + QStringLiteral("/../share/orbisk/translations");
  for (const QString &folder : {installed, QStringLiteral(":/i18n")}) {
    if (program_.load(locale, QStringLiteral("orbisk"), QStringLiteral("_"), folder)) {
      QCoreApplication::installTranslator(&program_);
      break;
    }
  }
}

InstalledTranslations::~InstalledTranslations() {
  QCoreApplication::removeTranslator(&program_);
  QCoreApplication::removeTranslator(&qt_);
}
