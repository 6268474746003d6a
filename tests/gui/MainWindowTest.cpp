// Start-up, focus and tab order, resizing, and the ways to end the program.
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "ProgramFixture.h"
#include "TApplication.h"

namespace {

using MainWindow = ProgramTest;

TEST_F(MainWindow, ShowsItsCaptionWhileTheTaskBarShowsTheProductName) {
  EXPECT_EQ(window_->windowTitle(), "Orbisk");
  // The error box's caption; the desktop shows the entry's name for the window class "Orbisk".
  EXPECT_EQ(TApplication::Title(), "Quennet Orbisk");
  // The test program's main calls SetApplicationIdentity before the tests run, as the program's
  // own entry does, so these values come from there and not from the window.
  EXPECT_EQ(QApplication::applicationName(), "Orbisk");
  EXPECT_EQ(QApplication::applicationVersion(), "1.0.0.0");
  EXPECT_EQ(QApplication::organizationName(), "Quennet Software");
  EXPECT_FALSE(QApplication::windowIcon().isNull());
}

TEST_F(MainWindow, StartsInTheWorkingDirectoryWithTheFocusOnOk) {
  EXPECT_EQ(Destinations()->Directory(), destination_);
  EXPECT_EQ(QApplication::focusWidget(), Find<QPushButton>("btOK"));
  // The same position as in the "Fits" case of WindowPlacement: the window fits on the screen, so
  // it is not moved.
  EXPECT_EQ(window_->pos(), QPoint(356, 270));
  EXPECT_TRUE(List()->count() == 0);
}

TEST_F(MainWindow, TabRunsOkListExitChooseFilesDestination) {
  QStringList order;
  for (int step = 0; step < 5; ++step) {
    // The name is noted before Tab is pressed, so the first is the control focused at start. The
    // fifth Tab closes the circle, which the last line of the test checks.
    order << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(order,
            (QStringList{"btOK", "lbxFilesToUnzip", "btCancel", "btChooseFiles", "dlbxUnzipto"}));
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "btOK");
}

// Return goes to the focused control, which is btOK at start. An empty list is no error: the pass
// runs and reports 0 of 0.
TEST_F(MainWindow, EnterStraightAwayRunsThePass) {
  QStringList texts;
  ModalScript script;
  script.then([&texts](QWidget *box) {
    texts << MessageText(box);
    QTest::keyClick(box, Qt::Key_Return);
  });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(texts, QStringList{"0 of 0 files were unzipped sucessfully."});
  EXPECT_TRUE(script.unexpected().isEmpty());
}

TEST_F(MainWindow, EnlargingKeepsControlsInPlaceAndShrinkingScrolls) {
  auto *ok = Find<QPushButton>("btOK");
  auto *area = Find<QScrollArea>("ClientArea");
  // Measured relative to the window, so a move of the window itself does not count as a change.
  const QPoint before = ok->mapTo(window_.get(), QPoint(0, 0));
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());

  window_->resize(800, 500);
  // A window system may apply a new size later, so the position is compared only once the width
  // has arrived.
  ASSERT_TRUE(WaitUntil([&] { return window_->width() == 800; }));
  EXPECT_EQ(ok->mapTo(window_.get(), QPoint(0, 0)), before);

  // Smaller than the designed frame of 421 by 204 in both directions, so both scroll bars are
  // needed.
  window_->resize(200, 100);
  ASSERT_TRUE(WaitUntil([&] { return window_->width() == 200; }));
  EXPECT_TRUE(WaitUntil([area] {
    return area->horizontalScrollBar()->isVisible() && area->verticalScrollBar()->isVisible();
  }));
}

// Declared ahead because EndingCase holds a pointer to a member of this class, while the class
// needs EndingCase as its parameter type.
class EndingTheProgram;

struct EndingCase {
  const char *name;
  void (EndingTheProgram::*end)();
};

// The QObject base lets the fixture be the context of the timer that starts the ending: a call
// still pending when the fixture is destroyed is dropped.
class EndingTheProgram : public QObject,
                         public MainWindow,
                         public testing::WithParamInterface<EndingCase> {
 public:
  void ExitButton() { Click("btCancel"); }
  void FileExit() { PickMenu("File1", "Exit1"); }
  void CloseBox() { window_->close(); }
};

TEST_P(EndingTheProgram, EndsTheEventLoopAtOnce) {
  // The program runs its event loop until the main window closes; a guard ends a loop that
  // would not end by itself.
  QTimer::singleShot(0, this, [this] { (this->*GetParam().end)(); });
  QTimer guard;
  guard.setSingleShot(true);
  // Exit code 1 tells a loop ended by the guard after 5000 ms from one that ended by itself with
  // 0.
  QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(1); });
  guard.start(5000);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(window_->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Ways, EndingTheProgram,
                         testing::Values(EndingCase{"ExitButton", &EndingTheProgram::ExitButton},
                                         EndingCase{"FileExit", &EndingTheProgram::FileExit},
                                         EndingCase{"CloseBox", &EndingTheProgram::CloseBox}),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace
