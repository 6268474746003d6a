#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "Fixtures.h"
#include "ModalScript.h"
#include "TOpenDialog.h"

namespace {

// Types names into the real file dialog as a person would and confirms with Enter.
void TypeAndConfirm(QWidget *modal, const QString &directory, const QString &names) {
  auto *dialog = qobject_cast<QFileDialog *>(modal);
  ASSERT_TRUE(dialog);
  dialog->setDirectory(directory);
  auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
  ASSERT_TRUE(edit);
  // The text is put in whole: typed letter by letter, the completer's pop-up would take the Enter.
  edit->setText(names);
  QTest::keyClick(edit, Qt::Key_Return);
}

class OpenDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.isValid());
    dir_ = QDir(temp_.path()).canonicalPath();
    for (const char *name : {"b one.zip", "a.zip", "c.zip", "notes.txt"})
      WriteFile(dir_ + '/' + name, "x");
    dialog_.setFilter(QStringLiteral("Zip Files|*.zip"));
  }
  // QTemporaryDir passes over names that are not UTF-8.
  void TearDown() override { RemoveNativeTree(QFile::encodeName(dir_)); }

  QTemporaryDir temp_;
  QString dir_;
  QWidget owner_;
  TOpenDialog dialog_{&owner_};
};

TEST_F(OpenDialogTest, ChoosesSeveralFilesAsFullPathsAndRemembersTheFirst) {
  QStringList filters;
  QFileDialog::FileMode mode{};
  ModalScript script;
  script.then([&](QWidget *modal) {
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    filters = dialog->nameFilters();
    mode = dialog->fileMode();
    TypeAndConfirm(modal, dir_, "\"c.zip\" \"b one.zip\"");
  });
  EXPECT_TRUE(dialog_.Execute());
  EXPECT_EQ(filters, QStringList{"Zip Files (*.zip)"});
  EXPECT_EQ(mode, QFileDialog::ExistingFiles);
  EXPECT_EQ(dialog_.Files(), (QStringList{dir_ + "/c.zip", dir_ + "/b one.zip"}));
  EXPECT_EQ(dialog_.NativeFiles(), (QList<QByteArray>{QFile::encodeName(dir_) + "/c.zip",
                                                      QFile::encodeName(dir_) + "/b one.zip"}));
  EXPECT_EQ(dialog_.FileName(), dir_ + "/c.zip");
}

TEST_F(OpenDialogTest, NamesThatAreNotUtf8AreChosenAsTheyReadAndGiveTheirBytes) {
  const QByteArray dir = QFile::encodeName(dir_);
  MakeNativeTree(dir, {"caf\xe9.zip", "dir\xe9/a.zip"});
  bool openEnabled = false;
  ModalScript script;
  script.then([&](QWidget *modal) {
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    ASSERT_TRUE(dialog);
    dialog->setDirectory(dir_);
    auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
    ASSERT_TRUE(edit);
    // As the archive list shows them, U+FFFD for the bytes that are not UTF-8.
    edit->setText(QStringLiteral("\"caf\uFFFD.zip\" \"dir\uFFFD/a.zip\""));
    QPushButton *open = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Open);
    openEnabled = open->isEnabled();
    QTest::mouseClick(open, Qt::LeftButton);
  });
  EXPECT_TRUE(dialog_.Execute());
  EXPECT_TRUE(openEnabled);
  EXPECT_EQ(dialog_.Files(), (QStringList{dir_ + QStringLiteral("/caf\uFFFD.zip"),
                                          dir_ + QStringLiteral("/dir\uFFFD/a.zip")}));
  EXPECT_EQ(dialog_.NativeFiles(),
            (QList<QByteArray>{dir + "/caf\xe9.zip", dir + "/dir\xe9/a.zip"}));
  EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join('\n').toStdString();
}

TEST_F(OpenDialogTest, OneFileGivesItsFullPath) {
  ModalScript script;
  script.then([&](QWidget *modal) { TypeAndConfirm(modal, dir_, "a.zip"); });
  EXPECT_TRUE(dialog_.Execute());
  EXPECT_EQ(dialog_.Files(), QStringList{dir_ + "/a.zip"});
}

TEST_F(OpenDialogTest, TheNextRunOffersTheLastConfirmedFile) {
  ModalScript script;
  QString offeredDirectory, offeredName;
  script.then([&](QWidget *modal) { TypeAndConfirm(modal, dir_, "\"a.zip\" \"c.zip\""); })
      .then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        offeredDirectory = dialog->directory().absolutePath();
        offeredName = dialog->findChild<QLineEdit *>("fileNameEdit")->text();
        QTest::keyClick(modal, Qt::Key_Escape);
      });
  ASSERT_TRUE(dialog_.Execute());
  EXPECT_FALSE(dialog_.Execute());
  EXPECT_EQ(offeredDirectory, dir_);
  EXPECT_EQ(offeredName, "a.zip");
}

TEST_F(OpenDialogTest, CancelEmptiesTheSelectionAndKeepsTheFileName) {
  ModalScript script;
  script.then([&](QWidget *modal) { TypeAndConfirm(modal, dir_, "a.zip"); })
      .then([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  ASSERT_TRUE(dialog_.Execute());
  EXPECT_FALSE(dialog_.Execute());
  EXPECT_TRUE(dialog_.Files().isEmpty());
  EXPECT_EQ(dialog_.FileName(), dir_ + "/a.zip");
}

TEST_F(OpenDialogTest, AMissingFileIsRefusedAndTheDialogStaysOpen) {
  ModalScript script;
  bool stillOpen = false;
  QWidget *fileDialog = nullptr;
  script
      .then([&](QWidget *modal) {
        fileDialog = modal;
        TypeAndConfirm(modal, dir_, "missing.zip");
      })
      .then([&](QWidget *warning) {
        // The dialog warns and stays open until the person gives up.
        stillOpen = fileDialog->isVisible();
        QTest::keyClick(warning, Qt::Key_Return);
        QTimer::singleShot(0, fileDialog,
                           [fileDialog] { QTest::keyClick(fileDialog, Qt::Key_Escape); });
      });
  EXPECT_FALSE(dialog_.Execute());
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(dialog_.Files().isEmpty());
}

}  // namespace
