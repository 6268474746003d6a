// A BatchRun over archives in a fresh folder with the real engine: what it lists, what lands on
// disk and what the run says became of each archive, as the end-of-batch messages tell it.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>
#include <string>
#include <vector>

#include "ZipBuilder.h"
#include "batch/BatchReport.h"
#include "batch/BatchRun.h"

// Lets failures print Qt strings readably; in the global namespace, where gtest looks for it.
void PrintTo(const QString &text, std::ostream *out) {
  *out << '"' << text.toStdString() << '"';
}

namespace {

using State = ArchiveOutcome::State;

// The run that the engine below cancels once the first archive's extraction has returned.
BatchRun *cancelAfterTheFirstArchive = nullptr;

int32_t EngineCancellingAfterTheFirstArchive(int32_t includeCount, char **includes,
                                             int32_t excludeCount, char **excludes, LPDCL options,
                                             LPUSERFUNCTIONS callbacks,
                                             const UZ_EXTENSION *extension) {
  const int32_t result = Wiz_SingleEntryUnzipEx(includeCount, includes, excludeCount, excludes,
                                                options, callbacks, extension);
  if (options->ListOnly == 0 && cancelAfterTheFirstArchive) cancelAfterTheFirstArchive->cancel();
  return result;
}

class BatchRunTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.isValid());
    ASSERT_TRUE(QDir().mkpath(destination()));
  }
  void TearDown() override { cancelAfterTheFirstArchive = nullptr; }

  QString destination() const { return temp_.filePath("destination"); }

  // An archive named after `base` holding base/inside.txt and base.txt, or a file that is not a
  // zip archive; returns its path.
  QByteArray MakeArchive(const std::string &base, bool zip) {
    const QString path = temp_.filePath(QString::fromStdString(base) + ".zip");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(zip ? QByteArray::fromStdString(ziptest::buildZip(
                         {ziptest::fileEntry(base + "/inside.txt", base + " inside"),
                          ziptest::fileEntry(base + ".txt", base)}))
                   : QByteArray("This is not a zip archive."));
    return QFile::encodeName(path);
  }

  // The files in the destination, below it, in order.
  QStringList Extracted() const {
    QStringList found;
    QDirIterator files(destination(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) found << QDir(destination()).relativeFilePath(files.next());
    found.sort();
    return found;
  }

  QTemporaryDir temp_;
};

struct BatchCase {
  const char *name;
  std::vector<bool> zips;  // per archive a, b, c...: a zip archive, or a file that is not one
  bool cancelAfterTheFirst;
  std::vector<State> states;
  QStringList extracted;  // the files in the destination afterwards
  QStringList reasons;    // why, for each archive not extracted
  QString preface;        // of the details
};

void PrintTo(const BatchCase &row, std::ostream *out) {
  *out << row.name;
}

class BatchOutcomes : public BatchRunTest, public testing::WithParamInterface<BatchCase> {};

TEST_P(BatchOutcomes, EachArchiveIsExtractedInTurnAndItsOutcomeTold) {
  const BatchCase &row = GetParam();
  QList<QByteArray> archives;
  uint64_t listedBytes = 0;
  for (size_t i = 0; i < row.zips.size(); ++i) {
    const std::string base(1, static_cast<char>('a' + i));
    archives << MakeArchive(base, row.zips[i]);
    if (row.zips[i]) listedBytes += (base + " inside").size() + base.size();
  }
  BatchRun run(
      archives, QFile::encodeName(destination()),
      row.cancelAfterTheFirst ? EngineCancellingAfterTheFirstArchive : Wiz_SingleEntryUnzipEx);
  if (row.cancelAfterTheFirst) cancelAfterTheFirstArchive = &run;

  const BatchPreview preview = run.listArchives();
  EXPECT_EQ(preview.totalBytes, listedBytes);
  EXPECT_FALSE(preview.wouldReplace());
  run.extractArchives(DCL{}, USERFUNCTIONS{});

  const BatchResult result = run.result();
  ASSERT_EQ(result.archives.size(), row.states.size());
  std::vector<FailedArchive> failed;
  for (size_t i = 0; i < row.states.size(); ++i) {
    EXPECT_EQ(result.archives[i].state, row.states[i]) << "archive " << i;
    if (row.states[i] != State::Extracted)
      failed.push_back({QFile::decodeName(archives[static_cast<qsizetype>(i)]),
                        row.reasons.value(static_cast<qsizetype>(failed.size()))});
  }
  EXPECT_EQ(Extracted(), row.extracted);

  const BatchSummary summary = Summarize(result);
  EXPECT_EQ(summary.extracted, static_cast<int>(row.states.size() - failed.size()));
  EXPECT_EQ(summary.total, static_cast<int>(row.states.size()));
  ASSERT_EQ(summary.failures.size(), failed.size());
  for (size_t i = 0; i < failed.size(); ++i) {
    EXPECT_EQ(summary.failures[i].path, failed[i].path);
    EXPECT_EQ(summary.failures[i].reason, failed[i].reason);
  }
  EXPECT_EQ(summary.preface, row.preface);
}

INSTANTIATE_TEST_SUITE_P(
    Batches, BatchOutcomes,
    testing::Values(BatchCase{"EveryArchive",
                              {true, true},
                              false,
                              {State::Extracted, State::Extracted},
                              {"a.txt", "a/inside.txt", "b.txt", "b/inside.txt"},
                              {},
                              {}},
                    BatchCase{
                        "AFileThatIsNotAZipFailsAlone",
                        {true, false, true},
                        false,
                        {State::Extracted, State::Failed, State::Extracted},
                        {"a.txt", "a/inside.txt", "c.txt", "c/inside.txt"},
                        {"Nothing was extracted: not a zip archive (no zip end record was found)."},
                        {}},
                    BatchCase{"ACancelBetweenArchivesStartsNoneAfterIt",
                              {true, true, true},
                              true,
                              {State::Extracted, State::NotReached, State::NotReached},
                              {"a.txt", "a/inside.txt"},
                              {"Not reached: the batch was cancelled.",
                               "Not reached: the batch was cancelled."},
                              "The batch was cancelled between archives.\n"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(BatchRunTest, EveryArchiveIsExtractedWithTheOptionsGiven) {
  BatchRun run({MakeArchive("a", true), MakeArchive("b", true)}, QFile::encodeName(destination()),
               Wiz_SingleEntryUnzipEx);
  DCL options{};
  options.JunkFolders = 1;
  run.extractArchives(options, USERFUNCTIONS{});

  // No folders, and the later archive's inside.txt replaced the earlier one's.
  EXPECT_EQ(Extracted(), (QStringList{"a.txt", "b.txt", "inside.txt"}));
  QFile inside(destination() + "/inside.txt");
  ASSERT_TRUE(inside.open(QIODevice::ReadOnly));
  EXPECT_EQ(inside.readAll(), "b inside");
  EXPECT_EQ(Summarize(run.result()).extracted, 2);
}

}  // namespace
