#include "forms/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

InstalledTranslations::InstalledTranslations(const QLocale &locale) {
  // Qt's catalogues come with the system's Qt; the program's are built into it.
  if (qt_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&qt_);
  if (program_.load(locale, QStringLiteral("orbisk"), QStringLiteral("_"),
                    QStringLiteral(":/i18n")))
    QCoreApplication::installTranslator(&program_);
}

InstalledTranslations::~InstalledTranslations() {
  QCoreApplication::removeTranslator(&program_);
  QCoreApplication::removeTranslator(&qt_);
}
