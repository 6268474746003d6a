// The look before a batch writes anything, and what a full or vanished destination does to it:
// the questions a person answers, the messages that follow and the files that land on disk.
#include <gmock/gmock.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QLocale>
#include <QMessageBox>
#include <QTextEdit>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "ProgramFixture.h"
#include "SkipUnderCi.h"
#include "SmallFileSystem.h"
#include "UnZip32.h"
#include "ZipBuilder.h"
#include "forms/WindowPlacement.h"

namespace {

// What a person reads in a message box and how it looks.
struct SeenBox {
  QString caption, text, informative, details;
  QRect frame;
};

// A modal that is not a message box gives an empty SeenBox, so the test fails on its text
// comparisons instead of on a null pointer.
SeenBox Look(QWidget *modal) {
  auto *box = qobject_cast<QMessageBox *>(modal);
  if (!box) return {};
  return {box->windowTitle(), box->text(), box->informativeText(), box->detailedText(),
          box->frameGeometry()};
}

// Runs before each extracting call of the engine (not the listing), with the archive's path.
std::function<void(const std::string &archive)> beforeExtracting;

// Has the engine's own signature, so it can be handed to setEngine in its place, and passes the
// arguments and the result through unchanged.
int32_t EngineWithAHook(int32_t includeCount, char **includes, int32_t excludeCount,
                        char **excludes, LPDCL options, LPUSERFUNCTIONS callbacks,
                        const UZ_EXTENSION *extension) {
  // An empty hook counts as false, so the engine runs undisturbed until a test sets one.
  if (!options->ListOnly && beforeExtracting) beforeExtracting(options->ArchivePath);
  return Wiz_SingleEntryUnzipEx(includeCount, includes, excludeCount, excludes, options, callbacks,
                                extension);
}

// One decimal in steps of 1000: 3,145,733 bytes read "3.1 MB" in an English locale. The expected
// messages are built with it, so they follow the current locale.
QString Size(uint64_t bytes) {
  return QLocale().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeSIFormat);
}

class LookBeforeExtracting : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    archives_ = root_ + "/archives";
    ASSERT_TRUE(QDir().mkpath(archives_));
  }

  void TearDown() override {
    // The hook is a global that outlives the test, and it may hold a lambda that captured this
    // fixture, so it is cleared first.
    beforeExtracting = nullptr;
    // The small file system sits below destination_, so it is given up before the base class ends
    // the test.
    small_.reset();
    ProgramTest::TearDown();
  }

  // Writes the archive and returns its bare name, so that calls can stand directly in the list
  // given to ChooseFiles.
  QString Archive(const QString &name, const ZipEntries &entries) {
    MakeZip(archives_ + '/' + name, entries);
    return name;
  }

  // A file system of `bytes` as the destination, entered from the destination list.
  void UseSmallDestination(uint64_t bytes) {
    // Without root nothing is mounted and the destination stays as it was; tests that depend on
    // the mount start with REQUIRE_ROOT.
    if (::geteuid() != 0) return;
    small_.emplace((destination_ + "/small").toStdString(), bytes);
    // The list is refreshed so that the new folder has a row to double-click.
    Destinations()->Update();
    DoubleClickDestination("small");
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(Destinations()->Directory(), destination_ + "/small");
  }

  // Presses OK and answers each box with the next answer, reading it first; answers beyond the
  // boxes that appear are left unused, and a box beyond the answers fails the test.
  std::vector<SeenBox> PressOk(const QStringList &answers) {
    std::vector<SeenBox> seen;
    ModalScript script;
    for (const QString &answer : answers) {
      // The answer is captured by value because the loop variable is gone when the step runs. The
      // list of boxes is captured by reference, so the steps must have run before PressOk returns.
      script.then([&seen, answer](QWidget *modal) {
        seen.push_back(Look(modal));
        ClickButton(modal, answer);
      });
    }
    Click("btOK");
    EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join('\n').toStdString();
    return seen;
  }

  QString archives_;
  std::optional<ziptest::SmallFileSystem> small_;
};

// A macro and not a function, so that the skip leaves the test body itself.
#define REQUIRE_ROOT() \
  if (::geteuid() != 0) SKIP_OR_FAIL_UNDER_CI("mounting a small file system needs root")

// ---- Files that would be replaced ----

struct ReplaceCase {
  // The caption of the button to press. Without its spaces it also names the test, so "Keep
  // Existing" becomes KeepExisting.
  const char *answer;
  QByteArray reportAfter;  // the user's report.txt once the batch has run
  bool extracted;          // whether new.txt landed
  QStringList messages;    // the boxes after the question: text and informative text
};

class ReplaceQuestion : public LookBeforeExtracting,
                        public testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceQuestion, AsksOnceAndDoesWhatTheAnswerSays) {
  WriteFile(destination_ + "/report.txt", "mine");
  ChooseFiles(archives_, {Archive("a.zip", {{"report.txt", "theirs"}, {"new.txt", "new"}})});

  // "OK" closes the summary. After "Cancel" no second box is expected, and the spare answer stays
  // unused.
  const std::vector<SeenBox> seen = PressOk({GetParam().answer, "OK"});
  ASSERT_GE(seen.size(), 1u);
  EXPECT_EQ(seen[0].caption, "Replace Files?");
  EXPECT_EQ(seen[0].text, "1 file in the destination would be replaced.");
  EXPECT_EQ(seen[0].informative, "report.txt");
  EXPECT_EQ(seen[0].details, "In the destination already:\nreport.txt");
  QStringList after;
  // Starts after the question and adds two strings a box, so a lone summary without a note gives
  // its text and an empty string, as in the "Replace All" row.
  for (size_t i = 1; i < seen.size(); ++i) after << seen[i].text << seen[i].informative;
  EXPECT_EQ(after, GetParam().messages);
  EXPECT_EQ(ReadFile(destination_ + "/report.txt"), GetParam().reportAfter);
  EXPECT_EQ(QFileInfo::exists(destination_ + "/new.txt"), GetParam().extracted);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ReplaceQuestion,
    testing::Values(
        ReplaceCase{"Replace All", "theirs", true, {"1 of 1 files were unzipped sucessfully.", ""}},
        ReplaceCase{"Keep Existing",
                    "mine",
                    true,
                    {"1 of 1 files were unzipped sucessfully.",
                     "1 file already in the destination was kept."}},
        ReplaceCase{"Cancel", "mine", false, {}}),
    [](const auto &row) { return QString(row.param.answer).remove(' ').toStdString(); });

// Nothing is on disk beforehand, so the clash lies only between the archives. a.zip writes
// shared.txt, and when b.zip comes to it the copy is already there and is kept; that is the one
// file the summary counts, and b.zip still counts as unzipped.
TEST_F(LookBeforeExtracting, NamesThatTwoArchivesWriteAreAskedAboutAndKeptFromTheFirst) {
  ChooseFiles(archives_, {Archive("a.zip", {{"shared.txt", "from a"}, {"a.txt", "a"}}),
                          Archive("b.zip", {{"shared.txt", "from b"}, {"b.txt", "b"}})});

  const std::vector<SeenBox> seen = PressOk({"Keep Existing", "OK"});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text,
            "1 file is in more than one archive of this batch; the later archive's copy would "
            "replace the earlier one.");
  EXPECT_EQ(seen[0].informative, "shared.txt");
  EXPECT_EQ(seen[1].text, "2 of 2 files were unzipped sucessfully.");
  EXPECT_EQ(seen[1].informative, "1 file already in the destination was kept.");
  EXPECT_EQ(ReadFile(destination_ + "/shared.txt"), "from a");
  EXPECT_EQ(ReadFile(destination_ + "/b.txt"), "b");
}

// report.txt is both on disk and in two archives. The question names it once, as a file in the
// destination, without the sentence about several archives. The archives run in list order, so the
// copy from b.zip is the one that remains.
TEST_F(LookBeforeExtracting, AFileOnDiskThatTwoArchivesReplaceIsNamedOnce) {
  WriteFile(destination_ + "/report.txt", "mine");
  ChooseFiles(archives_, {Archive("a.zip", {{"report.txt", "from a"}}),
                          Archive("b.zip", {{"report.txt", "from b"}})});

  const std::vector<SeenBox> seen = PressOk({"Replace All", "OK"});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, "1 file in the destination would be replaced.");
  EXPECT_EQ(seen[0].informative, "report.txt");
  EXPECT_EQ(seen[1].text, "2 of 2 files were unzipped sucessfully.");
  EXPECT_EQ(ReadFile(destination_ + "/report.txt"), "from b");
}

TEST_F(LookBeforeExtracting, ManyReplacedFilesShowTheFirstFewAndAllInTheDetails) {
  ZipEntries entries;
  for (int i = 0; i < 12; ++i) {
    // The number is padded to two digits, giving docs/00.txt to docs/11.txt, so that sorting by
    // name and by number agree.
    const QString name = QString("docs/%1.txt").arg(i, 2, 10, QChar('0'));
    entries.push_back({name, "new"});
    WriteFile(destination_ + '/' + name, "old");
  }
  ChooseFiles(archives_, {Archive("docs.zip", entries)});

  const std::vector<SeenBox> seen = PressOk({"Cancel"});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "12 files in the destination would be replaced.");
  // Five names are shown and the rest counted: 12 - 5 = 7.
  EXPECT_EQ(seen[0].informative,
            "docs/00.txt\ndocs/01.txt\ndocs/02.txt\ndocs/03.txt\ndocs/04.txt\n"
            "and 7 more (see the details)");
  // A heading line and twelve names make 13 lines, hence 12 line breaks between them.
  EXPECT_EQ(seen[0].details.count('\n'), 12);
  EXPECT_EQ(ReadFile(destination_ + "/docs/11.txt"), "old");
}

// ---- The destination before the batch ----

TEST_F(LookBeforeExtracting, AMissingDestinationRunsNothing) {
  ChooseFiles(archives_, {Archive("a.zip", {{"a.txt", "a"}})});
  ASSERT_TRUE(QDir().mkdir(destination_ + "/gone"));
  Destinations()->Update();
  DoubleClickDestination("gone");
  // The folder is removed only after it was chosen, so the destination list still points at it
  // when OK is pressed.
  ASSERT_TRUE(QDir().rmdir(destination_ + "/gone"));

  const std::vector<SeenBox> seen = PressOk({"OK"});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "The destination folder \"" + destination_ + "/gone\" no longer exists.");
  // The program must not create the folder again on its own.
  EXPECT_FALSE(QFileInfo::exists(destination_ + "/gone"));
}

TEST_F(LookBeforeExtracting, AReadOnlyDestinationRunsNothing) {
  REQUIRE_ROOT();
  ChooseFiles(archives_, {Archive("a.zip", {{"a.txt", "a"}})});
  UseSmallDestination(1 << 20);
  // Remounted only now, because the folder has to be set up and chosen first. A remount takes just
  // the mount point and the flags, so source and type stay null.
  ASSERT_EQ(::mount(nullptr, small_->root().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << std::strerror(errno);

  const std::vector<SeenBox> seen = PressOk({"OK"});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "The destination folder \"" + destination_ +
                              "/small\" cannot be written to (read-only file system).");
}

// ---- Space ----

class SmallDisk : public LookBeforeExtracting {
 protected:
  void SetUp() override {
    LookBeforeExtracting::SetUp();
    // Without root the fixture stops here and each test skips itself through REQUIRE_ROOT.
    if (::geteuid() != 0) return;
    // The entry that does not fit comes last: with workers, an entry after it may be in place
    // already when the disk fills, which the engine's own tests cover.
    ChooseFiles(archives_,
                {Archive("big.zip",
                         {{"a-small.txt", "small"},
                          {"big.bin", QByteArray::fromStdString(ziptest::noise(3u << 20, 7))}})});
    // 1 << 20 is 1,048,576 bytes, while big.bin alone needs 3u << 20, or 3,145,728, so the batch
    // cannot fit.
    UseSmallDestination(1 << 20);
  }
};

TEST_F(SmallDisk, ABatchLargerThanTheFreeSpaceAsksAndCancelWritesNothing) {
  REQUIRE_ROOT();
  // Read before OK is pressed, since the message quotes the free space found before anything is
  // written.
  const uint64_t free = small_->freeBytes();
  const std::vector<SeenBox> seen = PressOk({"Cancel"});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].caption, "Not Enough Space");
  // The sum counts the unpacked sizes of both entries: 3,145,728 bytes for big.bin and 5 for the
  // text "small".
  EXPECT_EQ(seen[0].text, "The archives hold " + Size((3u << 20) + 5) + "; the destination has " +
                              Size(free) + " free.");
  EXPECT_TRUE(std::filesystem::is_empty(small_->root()));
}

TEST_F(SmallDisk, ExtractingAnywayStopsAtTheFullDiskAndSaysSo) {
  REQUIRE_ROOT();
  // Three boxes follow one another: the question about space, the summary, and the list of
  // archives that failed.
  const std::vector<SeenBox> seen = PressOk({"Extract Anyway", "OK", "OK"});
  ASSERT_EQ(seen.size(), 3u);
  // Archives are counted here, not entries: a-small.txt was extracted, but its archive did not
  // finish and so counts as not unzipped.
  EXPECT_EQ(seen[1].text, "0 of 1 files were unzipped sucessfully.");
  EXPECT_EQ(seen[2].text, "The following files were not unzipped.\r\n" + archives_ + "/big.zip");
  EXPECT_EQ(seen[2].informative, "The destination's disk is full.");
  EXPECT_EQ(seen[2].details,
            "The destination's disk was full during archive 1 of 1.\n\n" + archives_ +
                "/big.zip: Stopped: the destination's disk is full (1 of 2 entries extracted); "
                "these entries failed:\n    big.bin: cannot write 'big.bin': the destination's "
                "disk is full");
  // Nothing partial of the entry that did not fit.
  EXPECT_EQ(ReadFile(small_->root().c_str() + QString("/a-small.txt")), "small");
  EXPECT_FALSE(std::filesystem::exists(small_->root() / "big.bin"));
}

// ---- During the batch ----

class ThreeArchives : public LookBeforeExtracting {
 protected:
  void SetUp() override {
    LookBeforeExtracting::SetUp();
    for (const char *name : {"a", "b", "c"}) {
      Archive(QString(name) + ".zip",
              {{QString(name) + "/data.bin",
                QByteArray::fromStdString(ziptest::noise(256u << 10, name[0]))}});
    }
    // The order matters: the hook acts before b.zip, so a.zip has had its turn and c.zip is still
    // to come.
    ChooseFiles(archives_, {"a.zip", "b.zip", "c.zip"});
    window_->setEngine(EngineWithAHook);
  }

  // Runs the batch, with `act` before the extraction of b.zip, and returns the boxes' texts.
  std::vector<SeenBox> RunWithBeforeB(std::function<void()> act) {
    beforeExtracting = [act](const std::string &archive) {
      // The slash makes the whole file name match, so an archive whose name merely ends in "b.zip"
      // would not set it off.
      if (archive.ends_with("/b.zip")) act();
    };
    // Two answers, one for the summary and one for the list of failures. A question before the
    // batch would take the first of them and upset the count of boxes.
    return PressOk({"OK", "OK"});
  }

  // Each archive follows a line break with its full path, and nothing follows the last, so the
  // result can be compared with the whole text of the box.
  QString Failed(std::initializer_list<const char *> names) const {
    QString text = "The following files were not unzipped.";
    for (const char *name : names) text += "\r\n" + archives_ + '/' + name;
    return text;
  }
};

TEST_F(ThreeArchives, TheDiskFillingUpStopsTheBatchAndTheMessageSaysWhy) {
  REQUIRE_ROOT();
  // The three files of 256 KiB come to 768 KiB, well below 4 MiB, so the batch starts without the
  // question about space and the disk fills only through the hook.
  UseSmallDestination(4u << 20);
  const std::vector<SeenBox> seen = RunWithBeforeB([this] { small_->fill(0); });
  ASSERT_EQ(seen.size(), 2u);
  // a.zip was done before the hook, b.zip met the full disk and c.zip was not started, so one of
  // three counts.
  EXPECT_EQ(seen[0].text, "1 of 3 files were unzipped sucessfully.");
  EXPECT_EQ(seen[1].text, Failed({"b.zip", "c.zip"}));
  EXPECT_EQ(seen[1].informative, "The destination's disk is full.");
  // Only the start and the end of the details are compared; what the engine reports for b.zip in
  // between is left open.
  EXPECT_THAT(seen[1].details.toStdString(),
              testing::StartsWith("The destination's disk was full during archive 2 of 3; the "
                                  "archives after it were not started.\n"));
  EXPECT_THAT(seen[1].details.toStdString(),
              testing::EndsWith((archives_ + "/c.zip").toStdString() +
                                ": Not reached: the destination's disk is full."));
  EXPECT_TRUE(std::filesystem::exists(small_->root() / "a/data.bin"));
  // Not even the folder of the failed archive may remain.
  EXPECT_FALSE(std::filesystem::exists(small_->root() / "b"));
  EXPECT_FALSE(std::filesystem::exists(small_->root() / "c"));
}

TEST_F(ThreeArchives, TheDestinationRemovedDuringTheBatchIsTheCauseShown) {
  ASSERT_TRUE(QDir().mkdir(destination_ + "/target"));
  Destinations()->Update();
  DoubleClickDestination("target");
  // This also deletes what a.zip had extracted, yet the summary still counts that archive, as it
  // was finished when the folder went.
  const std::vector<SeenBox> seen = RunWithBeforeB(
      [this] { std::filesystem::remove_all((destination_ + "/target").toStdString()); });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, "1 of 3 files were unzipped sucessfully.");
  EXPECT_EQ(seen[1].text, Failed({"b.zip", "c.zip"}));
  EXPECT_EQ(seen[1].informative, "The destination folder no longer exists.");
}

TEST_F(LookBeforeExtracting, SeveralCausesAreCountedBeneathTheList) {
  for (const char *name : {"x.zip", "y.zip", "z.zip"}) WriteFile(archives_ + '/' + name, "no zip");
  ziptest::EntrySpec damaged = ziptest::fileEntry("d.txt", "data\n", ziptest::kDeflated);
  // Flipping one bit of the right checksum makes the data fail its check while the archive around
  // it stays readable, which gives a cause different from that of the files that are no zip at
  // all.
  damaged.crc = ziptest::crc32Of(damaged.content) ^ 1u;
  WriteFile(archives_ + "/damaged.zip", QByteArray::fromStdString(ziptest::buildZip({damaged})));
  // The damaged archive stands between the others, so the three like causes must be gathered
  // although they are not adjacent.
  ChooseFiles(archives_, {"x.zip", "damaged.zip", "y.zip", "z.zip"});

  const std::vector<SeenBox> seen = PressOk({"OK", "OK"});
  ASSERT_EQ(seen.size(), 2u);
  // Causes are listed by how often they occur, 3 before 1, with the noun in the singular for one.
  EXPECT_EQ(seen[1].informative,
            "The most common causes:\n"
            "3 archives: The file is not a zip archive, or the archive is truncated or damaged.\n"
            "1 archive: An entry's data is damaged (CRC or size mismatch).");
}

// ---- The window on the screen ----

struct PlacementCase {
  const char *name;
  QRect frame;
  QPoint placed;
};

class WindowPlacement : public testing::TestWithParam<PlacementCase> {};

// PlaceWithin is given plain rectangles, so these cases need neither a window nor a screen of that
// size.
TEST_P(WindowPlacement, KeepsTheDesignedPlaceOnlyWhenTheWholeWindowIsOnTheScreen) {
  const QRect screen(0, 0, 1280, 1024);
  EXPECT_EQ(PlaceWithin(GetParam().frame, screen), GetParam().placed);
}

// Each axis is corrected by itself. Past the right edge, x becomes 1280 - 842 = 438, while y stays
// because 540 + 408 = 948 still fits in 1024. Past the bottom, y becomes 1024 - 204 = 820 and x
// stays. A frame larger than the screen goes to the top left corner, so its title bar can be
// reached.
INSTANTIATE_TEST_SUITE_P(
    Frames, WindowPlacement,
    testing::Values(
        // The designed place at 96 dots per inch.
        PlacementCase{"Fits", QRect(356, 270, 421, 204), QPoint(356, 270)},
        // Scale factor 2: 842 pixels wide at x = 712 would end at 1554.
        PlacementCase{"PastTheRightEdge", QRect(712, 540, 842, 408), QPoint(438, 540)},
        PlacementCase{"PastTheBottom", QRect(356, 900, 421, 204), QPoint(356, 820)},
        PlacementCase{"LargerThanTheScreen", QRect(356, 270, 2000, 1400), QPoint(0, 0)}),
    [](const auto &row) { return std::string(row.param.name); });

}  // namespace
