// The program in the user's language: its own texts from its catalogues and the texts of Qt's
// dialogs from Qt's, for a German and a French user.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>

#include "InformationMessage.h"
#include "ProgramFixture.h"
#include "forms/Translations.h"

namespace {

// Runs the main window, its file dialog and a message box with details under a German, a French
// and an English locale, and compares the texts with the row's. The fixture sets the default
// locale first, then installs the translations made from it, and only then does the test body
// build the window, so its captions are looked up with the translations in place. Locale,
// translations and working directory belong to the whole process, so TearDown puts them back for
// the tests that follow.
struct LanguageCase {
  const char *name;
  QLocale::Language language;
  QLocale::Territory territory;
  QStringList captions;  // the buttons, the menus and the label of the main window
  QString lookIn;        // the file dialog's folder label
  QString open;          // the file dialog's accept button
  QString showDetails;   // the message box's details button
};

class Language : public testing::TestWithParam<LanguageCase> {
 protected:
  void SetUp() override {
    previousLocale_ = QLocale();
    QLocale::setDefault(QLocale(GetParam().language, GetParam().territory));
    // QLocale() copies the default set on the line before; in the other order the translations
    // would be those of the previous locale.
    translations_ = std::make_unique<InstalledTranslations>(QLocale());
    ASSERT_TRUE(temp_.isValid());
    previousDirectory_ = QDir::currentPath();
    QDir::setCurrent(temp_.path());
  }
  void TearDown() override {
    translations_.reset();
    QLocale::setDefault(previousLocale_);
    // The directory is left here because temp_ is destroyed after TearDown, and its destructor
    // removes the folder.
    QDir::setCurrent(previousDirectory_);
  }

  QLocale previousLocale_;
  // A pointer, so that SetUp can create the translations after the locale is set and TearDown can
  // remove them before it is restored.
  std::unique_ptr<InstalledTranslations> translations_;
  QTemporaryDir temp_;
  QString previousDirectory_;
};

TEST_P(Language, TheWindowAndQtsDialogsSpeakIt) {
  TfmOrbisk window;
  window.show();
  QStringList captions;
  for (const char *name : {"btOK", "btCancel", "btChooseFiles"})
    captions << window.findChild<QPushButton *>(name)->text();
  for (const char *name : {"File1", "Help1"}) captions << window.findChild<QMenu *>(name)->title();
  captions << window.findChild<QLabel *>("flbUnzipTo")->text();
  EXPECT_EQ(captions, GetParam().captions);

  QString lookIn, open, showDetails;
  ModalScript script;
  // The first step answers the file dialog opened by the click on btChooseFiles, the second the
  // box from ShowInformation. Both must be registered before either call, and both must have run
  // when the calls return, as finished() is checked without waiting.
  script
      .then([&](QWidget *modal) {
        // These are object names inside Qt's own file dialog; a native dialog of the platform
        // would have no such children to find.
        lookIn = modal->findChild<QLabel *>("lookInLabel")->text();
        open = modal->findChild<QDialogButtonBox *>("buttonBox")
                   ->button(QDialogButtonBox::Open)
                   ->text();
        QTest::keyClick(modal, Qt::Key_Escape);
      })
      .then([&](QWidget *modal) {
        // The details button has no standard button value to ask for, so it is found as the one
        // that is not OK.
        for (QAbstractButton *button : qobject_cast<QMessageBox *>(modal)->buttons())
          if (button != qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Ok))
            showDetails = button->text();
        QTest::keyClick(modal, Qt::Key_Return);
      });
  QTest::mouseClick(window.findChild<QPushButton *>("btChooseFiles"), Qt::LeftButton);
  ShowInformation("Text", "Details");
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(lookIn, GetParam().lookIn);
  EXPECT_EQ(open, GetParam().open);
  EXPECT_EQ(showDetails, GetParam().showDetails);
}

INSTANTIATE_TEST_SUITE_P(
    Users, Language,
    testing::Values(LanguageCase{"German",
                                 QLocale::German,
                                 QLocale::Germany,
                                 {"&OK", "&Beenden", "&Auswählen", "&Datei", "&Hilfe", "Ziel"},
                                 "Suchen in:",
                                 "&Öffnen",
                                 "Details einblenden..."},
                    LanguageCase{"French",
                                 QLocale::French,
                                 QLocale::France,
                                 {"&OK", "&Quitter", "&Parcourir…", "&Fichier", "&Aide", "Cible"},
                                 "Voir dans :",
                                 "&Ouvrir",
                                 "Montrer les détails..."},
                    LanguageCase{"English",
                                 QLocale::English,
                                 QLocale::UnitedStates,
                                 {"&OK", "E&xit", "&Choose Files", "&File", "&Help", "Unzip To"},
                                 "Look in:",
                                 "&Open",
                                 "Show Details..."}),
    [](const auto &row) { return std::string(row.param.name); });

}  // namespace
