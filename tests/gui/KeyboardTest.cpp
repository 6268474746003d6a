// The main window from the keyboard: a marked letter in each menu's and button's caption, F10,
// Ctrl+O, Ctrl+Q, and Delete on the archive list.
#include <QAction>
#include <QFileDialog>

#include "ProgramFixture.h"

namespace {

// Sends keys to the main window and checks what follows: a visible menu, a modal file dialog, a
// hidden window or a shorter archive list. Each KeyCase row pairs a key with its modifiers, and
// the parameterized fixtures run one test body for two keys that must have the same effect, such
// as Alt+F and F10. Where a key opens a modal dialog, the ModalScript step is registered before
// the press, so that it is ready to answer the dialog.
struct KeyCase {
  const char *name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

class Keyboard : public ProgramTest {
 protected:
  // The key goes to the window itself and not to a chosen control, so a test need not know where
  // the focus is.
  void Press(const KeyCase &key) { QTest::keyClick(window_.get(), key.key, key.modifiers); }
};

// The ampersand stands before the letter that works with Alt: "E&xit" gives Alt+X, which ExitKey
// presses. The expected list follows the loops: three buttons, two menus, four actions.
TEST_F(Keyboard, CaptionsReadAsBeforeWithOneLetterMarked) {
  QStringList captions;
  for (const char *name : {"btOK", "btCancel", "btChooseFiles"})
    captions << Find<QPushButton>(name)->text();
  for (const char *name : {"File1", "Help1"}) captions << Find<QMenu>(name)->title();
  for (const char *name : {"Exit1", "About1", "Delete1", "CreateNewDirectory1"})
    captions << Find<QAction>(name)->text();
  EXPECT_EQ(captions, QStringList({"&OK", "E&xit", "&Choose Files", "&File", "&Help", "E&xit",
                                   "&About", "&Delete Selected", "&Create New Directory"}));
}

class MenuKey : public Keyboard, public testing::WithParamInterface<KeyCase> {};

TEST_P(MenuKey, OpensTheFileMenuWithExitOnCtrlQ) {
  auto *menu = Find<QMenu>("File1");
  Press(GetParam());
  ASSERT_TRUE(WaitUntil([menu] { return menu->isVisible(); }));
  // Relies on Exit being the first action of the File menu; an action put before it would fail the
  // checks below.
  const QAction *exit = menu->actions().front();
  // Without the marker "E&xit" reads "Exit", so this check does not depend on which letter is
  // marked.
  EXPECT_EQ(exit->text().remove(u'&'), "Exit");
  EXPECT_EQ(exit->shortcut().toString(QKeySequence::NativeText), "Ctrl+Q");
  QTest::keyClick(menu, Qt::Key_Escape);
}

INSTANTIATE_TEST_SUITE_P(Keys, MenuKey,
                         testing::Values(KeyCase{"AltF", Qt::Key_F, Qt::AltModifier},
                                         KeyCase{"F10", Qt::Key_F10, Qt::NoModifier}),
                         [](const auto &row) { return std::string(row.param.name); });

class ChooseFilesKey : public Keyboard, public testing::WithParamInterface<KeyCase> {};

TEST_P(ChooseFilesKey, OpensTheFileDialog) {
  bool fileDialog = false;
  ModalScript script;
  script.then([&](QWidget *modal) {
    fileDialog = qobject_cast<QFileDialog *>(modal) != nullptr;
    // Escape dismisses whatever modal came up, even one of the wrong type, so the test goes on to
    // report it.
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  Press(GetParam());
  ASSERT_TRUE(WaitUntil([&script] { return script.finished(); }));
  EXPECT_TRUE(fileDialog);
  EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Keys, ChooseFilesKey,
                         testing::Values(KeyCase{"AltC", Qt::Key_C, Qt::AltModifier},
                                         KeyCase{"CtrlO", Qt::Key_O, Qt::ControlModifier}),
                         [](const auto &row) { return std::string(row.param.name); });

class ExitKey : public Keyboard, public testing::WithParamInterface<KeyCase> {};

TEST_P(ExitKey, ClosesTheWindow) {
  Press(GetParam());
  EXPECT_TRUE(WaitUntil([this] { return !window_->isVisible(); }));
}

INSTANTIATE_TEST_SUITE_P(Keys, ExitKey,
                         testing::Values(KeyCase{"CtrlQ", Qt::Key_Q, Qt::ControlModifier},
                                         KeyCase{"AltX", Qt::Key_X, Qt::AltModifier}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(Keyboard, DeleteRemovesTheSelectedArchivesFromTheList) {
  for (const char *name : {"a.zip", "b.zip", "c.zip"}) MakeZip(root_ + '/' + name, {{"x", "x"}});
  window_->AddArchivesFromCommandLine({QFile::encodeName(root_ + "/a.zip"),
                                       QFile::encodeName(root_ + "/b.zip"),
                                       QFile::encodeName(root_ + "/c.zip")});
  List()->setFocus();
  // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
  // list. Row 1 is b.zip, the archive missing from the expected list.
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {},
                    List()->visualItemRect(List()->item(1)).center());
  QTest::keyClick(List(), Qt::Key_Delete);
  EXPECT_EQ(ListedPaths(), QStringList({root_ + "/a.zip", root_ + "/c.zip"}));
  EXPECT_EQ(Find<QAction>("Delete1")->shortcut().toString(QKeySequence::NativeText), "Del");
}

}  // namespace
