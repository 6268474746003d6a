// The program's texts and Qt's own (its dialogs' buttons and labels) in the user's language.
#pragma once

#include <QLocale>
#include <QTranslator>

// Loads the catalogues for locale and installs them for as long as it lives. English, the
// language of the source texts, needs none of the program's.
class InstalledTranslations {
 public:
  explicit InstalledTranslations(const QLocale &locale);
  ~InstalledTranslations();
  InstalledTranslations(const InstalledTranslations &) = delete;
  InstalledTranslations &operator=(const InstalledTranslations &) = delete;

 private:
  QTranslator qt_;
  QTranslator program_;
};
