// Names that are not UTF-8 (bytes such as 0xE9 of Latin-1): an archive, an archive in such a
// folder and such a destination folder, reached every way a person reaches them. Their rows read
// with U+FFFD for those bytes and carry the exact bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QLineEdit>
#include <QMimeData>

#include "ProgramFixture.h"
#include "batch/CommandLine.h"
#include "forms/fAddNewDirectory.h"

namespace {

// The test's folder "archives" holds caf\xe9.zip, dir\xe9/a.zip and dest\xe9/inner\xe8/.
class ByteNames : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    folder_ = QFile::encodeName(root_) + "/archives";
    MakeNativeTree(QFile::encodeName(root_), {"archives/caf\xe9.zip", "archives/dir\xe9/a.zip",
                                              "archives/dest\xe9/inner\xe8/"});
  }

  void TearDown() override {
    ProgramTest::TearDown();
    RemoveNativeTree(folder_);
  }

  QByteArray Native(const QByteArray &name) const { return folder_ + '/' + name; }
  QString Shown(const QString &name) const { return root_ + "/archives/" + name; }

  QByteArray folder_;

 public:
  // The ways of adding both archives.
  void NameThemOnTheCommandLine() {
    // As the program's entry reads argv; the second relative to the working directory.
    const CommandLine line =
        ReadCommandLine({"Orbisk", Native("caf\xe9.zip"), "../archives/dir\xe9/a.zip"});
    ModalScript script;
    window_->AddArchivesFromCommandLine(line.files);
    EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join('\n').toStdString();
  }

  void DropThem() {
    // A file manager sends each path's bytes percent-encoded.
    QMimeData data;
    data.setData("text/uri-list", "file://" + Native("dir\xe9/a.zip").toPercentEncoding("/") +
                                      "\r\nfile://" + Native("caf\xe9.zip").toPercentEncoding("/") +
                                      "\r\n");
    EXPECT_TRUE(DropOnList(data));
  }

  void ChooseThem() {
    // Typed as the names read in the list, U+FFFD for the bytes that are not UTF-8.
    ChooseFiles(root_ + "/archives",
                {QStringLiteral("caf\uFFFD.zip"), QStringLiteral("dir\uFFFD/a.zip")});
  }

  // The ways of reaching dest\xe9 in the destination list. A new main window, started with the
  // working directory there:
  void StartThere() {
    window_.reset();
    ASSERT_EQ(::chdir(Native("dest\xe9").constData()), 0);
    window_ = std::make_unique<TfmOrbisk>();
    fmOrbisk = window_.get();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  // Double-clicks from the test's folder, where the list starts, down to it:
  void EnterFromItsParent() {
    DoubleClickDestination(QDir(root_).dirName());
    DoubleClickDestination("archives");
    DoubleClickDestination(QStringLiteral("dest\uFFFD"));
  }
};

struct InputCase {
  const char *name;
  void (ByteNames::*add)();
};

void PrintTo(const InputCase &row, std::ostream *out) {
  *out << row.name;
}

class ByteNamesAdded : public ByteNames, public testing::WithParamInterface<InputCase> {};

TEST_P(ByteNamesAdded, ReadWithReplacementCharactersAndCarryTheirBytes) {
  (this->*GetParam().add)();

  const QStringList shown{Shown(QStringLiteral("caf\uFFFD.zip")),
                          Shown(QStringLiteral("dir\uFFFD/a.zip"))};
  const QList<QByteArray> bytes{Native("caf\xe9.zip"), Native("dir\xe9/a.zip")};
  ASSERT_EQ(ListedPaths(), shown);
  for (int row = 0; row < List()->count(); ++row) {
    EXPECT_EQ(List()->item(row)->toolTip(), shown[row]);
    EXPECT_EQ(List()->item(row)->data(Qt::UserRole).toByteArray(), bytes[row]) << row;
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ByteNamesAdded,
                         testing::Values(InputCase{"CommandLine",
                                                   &ByteNames::NameThemOnTheCommandLine},
                                         InputCase{"Drop", &ByteNames::DropThem},
                                         InputCase{"ChooseFiles", &ByteNames::ChooseThem}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(ByteNames, TheCommandLineNamesALeftOutNameAsItReads) {
  QStringList boxes;
  ModalScript script;
  script.then([&boxes](QWidget *box) {
    boxes << MessageText(box);
    QTest::keyClick(box, Qt::Key_Return);
  });
  window_->AddArchivesFromCommandLine({Native("gone\xe9.zip"), Native("dir\xe9")});
  EXPECT_TRUE(ListedPaths().isEmpty());
  EXPECT_EQ(boxes, QStringList{"These are not existing .zip files and were left out:\n" +
                               Shown(QStringLiteral("gone\uFFFD.zip")) + '\n' +
                               Shown(QStringLiteral("dir\uFFFD"))});
}

// The destination list in dest\xe9: what it shows and where it is, however it got there.
struct DestinationCase {
  const char *name;
  void (ByteNames::*reach)();
};

void PrintTo(const DestinationCase &row, std::ostream *out) {
  *out << row.name;
}

class ByteNamedDestination : public ByteNames,
                             public testing::WithParamInterface<DestinationCase> {};

TEST_P(ByteNamedDestination, ShowsItsRowsAndIsExactlyThere) {
  (this->*GetParam().reach)();
  TDirectoryListBox *list = Destinations();
  ASSERT_TRUE(list->currentItem());
  EXPECT_EQ(list->currentItem()->text(), QStringLiteral("dest\uFFFD"));
  EXPECT_EQ(list->Directory(), Shown(QStringLiteral("dest\uFFFD")));
  EXPECT_EQ(list->NativeDirectory(), Native("dest\xe9"));
  EXPECT_EQ(NativeCurrentDirectory(), Native("dest\xe9"));
  // The row after the current one is its subfolder, which can be entered in turn.
  const int current = list->currentRow();
  ASSERT_EQ(list->count(), current + 2);
  EXPECT_EQ(list->item(current - 1)->text(), "archives");
  EXPECT_EQ(list->item(current + 1)->text(), QStringLiteral("inner\uFFFD"));
  DoubleClickDestination(QStringLiteral("inner\uFFFD"));
  EXPECT_EQ(list->NativeDirectory(), Native("dest\xe9/inner\xe8"));
  EXPECT_EQ(NativeCurrentDirectory(), Native("dest\xe9/inner\xe8"));
}

INSTANTIATE_TEST_SUITE_P(Ways, ByteNamedDestination,
                         testing::Values(DestinationCase{"StartedThere", &ByteNames::StartThere},
                                         DestinationCase{"EnteredFromItsParent",
                                                         &ByteNames::EnterFromItsParent}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(ByteNames, ANewFolderIsMadeInsideTheDestination) {
  EnterFromItsParent();
  ModalScript script;
  script.then([](QWidget *modal) {
    auto *dialog = qobject_cast<TfmAddNewDirectory *>(modal);
    ASSERT_TRUE(dialog);
    QTest::keyClicks(dialog->edNewDirectory(), "new");
    QTest::keyClick(dialog->edNewDirectory(), Qt::Key_Return);
  });
  const QList<QListWidgetItem *> current = Destinations()->selectedItems();
  ASSERT_EQ(current.size(), 1);
  PickPopup(Destinations(), Destinations()->row(current.front()), "pmUnzipto");
  EXPECT_TRUE(WaitUntil([&] { return script.finished(); }));
  EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join('\n').toStdString();

  struct stat info {};
  EXPECT_EQ(::stat(Native("dest\xe9/new").constData(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  QStringList rows;
  for (int row = Destinations()->currentRow() + 1; row < Destinations()->count(); ++row)
    rows << Destinations()->item(row)->text();
  EXPECT_EQ(rows, (QStringList{QStringLiteral("inner\uFFFD"), "new"}));
}

}  // namespace
