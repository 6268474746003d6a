// The destination list's "Create New Directory" command and its dialog.
#include <QDirIterator>
#include <QLineEdit>
#include <functional>

#include "ProgramFixture.h"
#include "forms/fAddNewDirectory.h"

namespace {

class NewDirectory : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    for (const char *name : {"existing", "other"})
      ASSERT_TRUE(QDir().mkdir(destination_ + '/' + name));
    Destinations()->Update();
  }

  int RowOf(const QString &text) const {
    for (int row = 0; row < Destinations()->count(); ++row)
      if (Destinations()->item(row)->text() == text) return row;
    return -1;
  }

  // Opens the command from the pop-up menu over a row and lets answer act on the dialog.
  void RunCommand(const std::function<void(TfmAddNewDirectory *)> &answer, int overRow = -1) {
    ModalScript script;
    script.then([&](QWidget *modal) {
      auto *dialog = qobject_cast<TfmAddNewDirectory *>(modal);
      ASSERT_TRUE(dialog);
      globalWhileShown_ = fmAddNewDirectory;
      focusAtOpen_ = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "";
      textAtOpen_ = dialog->edNewDirectory()->text();
      answer(dialog);
    });
    PickPopup(Destinations(), overRow >= 0 ? overRow : RowOf("destination"), "pmUnzipto");
    EXPECT_TRUE(WaitUntil([&] { return script.finished(); }));
    unexpected_ = script.unexpected();
  }

  TfmAddNewDirectory *globalWhileShown_ = nullptr;
  QString focusAtOpen_, textAtOpen_;
  QStringList unexpected_;
};

// Every folder under root, as paths relative to it, sorted.
QStringList AllFolders(const QString &root) {
  QStringList folders;
  QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) folders << QDir(root).relativeFilePath(it.next());
  folders.sort();
  return folders;
}

void TypeName(TfmAddNewDirectory *dialog, const QString &name) {
  QLineEdit *edit = dialog->edNewDirectory();
  QTest::mouseClick(edit, Qt::LeftButton);
  QTest::keyClicks(edit, name);
}

void Press(TfmAddNewDirectory *dialog, const char *button) {
  QTest::mouseClick(dialog->findChild<QPushButton *>(button), Qt::LeftButton);
}

struct AnswerCase {
  const char *name;
  std::function<void(TfmAddNewDirectory *)> answer;
  const char *created;  // relative to the test's folder; empty when nothing is made
};

class NewDirectoryAnswers : public NewDirectory, public testing::WithParamInterface<AnswerCase> {};

TEST_P(NewDirectoryAnswers, CreatesWhatWasAskedForAndRefreshesTheList) {
  // A folder made behind the program's back shows up because the list is re-read in any case.
  ASSERT_TRUE(QDir().mkdir(destination_ + "/made-meanwhile"));
  QStringList expected = AllFolders(root_);
  const QString created = QString::fromUtf8(GetParam().created);
  if (!created.isEmpty()) expected << created;
  expected.sort();

  RunCommand(GetParam().answer);

  EXPECT_EQ(AllFolders(root_), expected);
  EXPECT_EQ(focusAtOpen_, "OKBtn");
  EXPECT_NE(globalWhileShown_, nullptr);
  EXPECT_EQ(fmAddNewDirectory, nullptr);
  EXPECT_TRUE(unexpected_.isEmpty()) << unexpected_.join('\n').toStdString();
  EXPECT_EQ(Destinations()->Directory(), destination_);
  EXPECT_EQ(Destinations()->currentItem()->text(), "destination");
  EXPECT_NE(RowOf("made-meanwhile"), -1);
  if (created.startsWith("destination/") && created.count('/') == 1) {
    EXPECT_NE(RowOf(created.mid(12)), -1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, NewDirectoryAnswers,
    testing::Values(AnswerCase{"EnterInTheEditBox",
                               [](TfmAddNewDirectory *dialog) {
                                 TypeName(dialog, "New Folder");
                                 QTest::keyClick(dialog->edNewDirectory(), Qt::Key_Return);
                               },
                               "destination/New Folder"},
                    AnswerCase{"TabTwiceThenTypeAndOk",
                               [](TfmAddNewDirectory *dialog) {
                                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                                 QTest::keyClicks(QApplication::focusWidget(), " spaced ");
                                 Press(dialog, "OKBtn");
                               },
                               "destination/ spaced "},
                    AnswerCase{"CancelButton",
                               [](TfmAddNewDirectory *dialog) {
                                 TypeName(dialog, "unwanted");
                                 Press(dialog, "CancelBtn");
                               },
                               ""},
                    AnswerCase{"Esc",
                               [](TfmAddNewDirectory *dialog) {
                                 TypeName(dialog, "unwanted");
                                 QTest::keyClick(dialog->edNewDirectory(), Qt::Key_Escape);
                               },
                               ""},
                    AnswerCase{"CloseBox",
                               [](TfmAddNewDirectory *dialog) {
                                 TypeName(dialog, "unwanted");
                                 dialog->close();
                               },
                               ""},
                    AnswerCase{"OkWithAnEmptyName",
                               [](TfmAddNewDirectory *dialog) { Press(dialog, "OKBtn"); }, ""},
                    AnswerCase{"DotDotGoesBesideTheDestination",
                               [](TfmAddNewDirectory *dialog) {
                                 TypeName(dialog, "../beside");
                                 Press(dialog, "OKBtn");
                               },
                               "beside"},
                    AnswerCase{"SeparatorUnderAnExistingFolderMakesTheLastLevel",
                               [](TfmAddNewDirectory *dialog) {
                                 TypeName(dialog, "existing/leaf");
                                 Press(dialog, "OKBtn");
                               },
                               "destination/existing/leaf"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(NewDirectory, GoesIntoTheCurrentDirectoryWhateverRowIsHighlighted) {
  QTest::mouseClick(Destinations()->viewport(), Qt::LeftButton, {},
                    Destinations()->visualItemRect(Destinations()->item(RowOf("other"))).center());
  ASSERT_EQ(Destinations()->currentItem()->text(), "other");
  RunCommand(
      [](TfmAddNewDirectory *dialog) {
        TypeName(dialog, "fresh");
        Press(dialog, "OKBtn");
      },
      RowOf("existing"));
  EXPECT_TRUE(QFileInfo(destination_ + "/fresh").isDir());
  EXPECT_FALSE(QFileInfo::exists(destination_ + "/other/fresh"));
  EXPECT_FALSE(QFileInfo::exists(destination_ + "/existing/fresh"));
  EXPECT_EQ(Destinations()->currentItem()->text(), "destination");
  EXPECT_EQ(Destinations()->Directory(), destination_);
}

TEST_F(NewDirectory, TheSecondRunShowsAnEmptyEditBox) {
  RunCommand([](TfmAddNewDirectory *dialog) {
    TypeName(dialog, "typed");
    Press(dialog, "CancelBtn");
  });
  RunCommand([](TfmAddNewDirectory *dialog) { Press(dialog, "CancelBtn"); });
  EXPECT_EQ(textAtOpen_, "");
}

// A refused creation is reported with the path and the system's reason; the list is still
// refreshed and the command works again afterwards.
struct RefusalCase {
  const char *name;
  const char *typed;
  const char *reason;
};

class NewDirectoryRefusal : public NewDirectory, public testing::WithParamInterface<RefusalCase> {};

TEST_P(NewDirectoryRefusal, ShowsTheErrorAndCreatesNothing) {
  QString caption, text;
  const QStringList before = AllFolders(root_);
  {
    ModalScript script;
    script
        .then([&](QWidget *modal) {
          auto *dialog = qobject_cast<TfmAddNewDirectory *>(modal);
          TypeName(dialog, QString::fromUtf8(GetParam().typed));
          Press(dialog, "OKBtn");
        })
        .then([&](QWidget *box) {
          caption = box->windowTitle();
          text = MessageText(box);
          QTest::keyClick(box, Qt::Key_Return);
        });
    PickPopup(Destinations(), RowOf("destination"), "pmUnzipto");
    EXPECT_TRUE(WaitUntil([&] { return script.finished(); }));
  }
  EXPECT_EQ(caption, "Quennet Orbisk");
  EXPECT_EQ(text, "Cannot create the folder \"" + destination_ + '/' +
                      QString::fromUtf8(GetParam().typed) + "\": " + GetParam().reason + '.');
  EXPECT_EQ(AllFolders(root_), before);
  EXPECT_EQ(fmAddNewDirectory, nullptr);
  EXPECT_EQ(Destinations()->currentItem()->text(), "destination");

  // The program goes on: the same command works right after.
  RunCommand([](TfmAddNewDirectory *dialog) {
    TypeName(dialog, "after");
    Press(dialog, "OKBtn");
  });
  EXPECT_TRUE(QFileInfo(destination_ + "/after").isDir());
  EXPECT_NE(RowOf("after"), -1);
}

INSTANTIATE_TEST_SUITE_P(Refusals, NewDirectoryRefusal,
                         testing::Values(RefusalCase{"NameExists", "existing", "File exists"},
                                         RefusalCase{"ParentMissing", "missing/leaf",
                                                     "No such file or directory"}),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace
