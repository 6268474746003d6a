// The titles the frames of the program's windows show, read from the X server as a window
// manager reads them, and the window class that ties the windows to the desktop entry. Runs on a
// real X server (xvfb-run), not on the offscreen platform.
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>

#include "ProgramFixture.h"
#include "SkipUnderCi.h"

namespace {

// One X property of a window as xprop prints it, such as `WM_NAME(STRING) = "Orbisk"`: the
// quoted values, in order.
QStringList XProperty(QWidget *window, const char *property) {
  QProcess xprop;
  xprop.start("xprop", {"-id", QString::number(window->winId()), property});
  if (!xprop.waitForFinished(10000)) return {"xprop did not finish"};
  const QString line = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
  QStringList values;
  static const QRegularExpression quoted(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
  for (const auto &match : quoted.globalMatch(line)) values << match.captured(1);
  return values.isEmpty() ? QStringList{line} : values;
}

// What a frame shows: the title the window gives the X server, as UTF-8 and as plain text. Qt
// hands the title on from its event loop, so it is waited for.
QStringList FrameTitles(QWidget *window, const QString &expected) {
  QStringList titles;
  WaitUntil([&] {
    titles = XProperty(window, "_NET_WM_NAME") + XProperty(window, "WM_NAME");
    return titles == QStringList{expected, expected};
  });
  return titles;
}

class FrameTitle;

struct TitleCase {
  const char *window;
  const char *title;
  void (FrameTitle::*open)();  // none: the main window itself
  bool throughAFailedNewDirectory;
};

// Test names say which window a row is about.
void PrintTo(const TitleCase &row, std::ostream *out) {
  *out << row.window;
}

class FrameTitle : public ProgramTest, public testing::WithParamInterface<TitleCase> {
 public:
  // The moves that open each window, as a person makes them.
  void NewDirectory() { PickPopup(Destinations(), Destinations()->currentRow(), "pmUnzipto"); }
  void About() { PickMenu("Help1", "About1"); }
  void Ok() { Click("btOK"); }

 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") SKIP_OR_FAIL_UNDER_CI("needs an X server");
    ProgramTest::SetUp();
  }
};

TEST_P(FrameTitle, IsTheDesignedTitleAlone) {
  const TitleCase &row = GetParam();
  QStringList titles;
  if (!row.open) {
    titles = FrameTitles(window_.get(), row.title);
  } else {
    ModalScript script;
    if (row.throughAFailedNewDirectory) {
      // A folder that exists already: the creation fails and the error box follows.
      ASSERT_TRUE(QDir().mkdir(destination_ + "/existing"));
      script.then([](QWidget *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>("edNewDirectory");
        edit->setText("existing");
        QTest::keyClick(edit, Qt::Key_Return);
      });
    }
    script.then([&](QWidget *modal) {
      titles = FrameTitles(modal, row.title);
      QTest::keyClick(modal, Qt::Key_Escape);
    });
    (this->*row.open)();
    EXPECT_TRUE(WaitUntil([&] { return script.finished(); }));
    EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join('\n').toStdString();
  }
  EXPECT_EQ(titles, (QStringList{row.title, row.title}));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FrameTitle,
    testing::Values(TitleCase{"MainWindow", "Orbisk", nullptr, false},
                    TitleCase{"AddNewDirectory", "Add New Directory", &FrameTitle::NewDirectory,
                              false},
                    TitleCase{"About", "About Quennet Orbisk", &FrameTitle::About, false},
                    TitleCase{"Information", "Information", &FrameTitle::Ok, false},
                    TitleCase{"ErrorBox", "Quennet Orbisk", &FrameTitle::NewDirectory, true}),
    [](const auto &row) { return std::string(row.param.window); });

using WindowClass = FrameTitle;

// The desktop ties the windows to the entry, and so to its name "Quennet Orbisk", by the class.
TEST_F(WindowClass, IsTheDesktopEntrysStartupWMClass) {
  QFile entry(ORBISK_DESKTOP_ENTRY);
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  QString startupClass;
  for (const QString &line : QString::fromUtf8(entry.readAll()).split('\n'))
    if (line.startsWith("StartupWMClass=")) startupClass = line.mid(15);
  ASSERT_EQ(startupClass, "Orbisk");
  const QStringList instanceAndClass = XProperty(window_.get(), "WM_CLASS");
  ASSERT_EQ(instanceAndClass.size(), 2) << instanceAndClass.join(' ').toStdString();
  EXPECT_EQ(instanceAndClass[1], startupClass);
}

}  // namespace
