// The extension: progress while entries are written, a cancel that stops in
// the middle of an entry, and the result of every entry with its reason.
#include <fstream>
#include <sstream>
#include <thread>

#include "EngineExpect.h"
#include "ZipBuilder.h"

namespace ziptest {
namespace {

using ::testing::ElementsAre;
using ::testing::Values;

// Bytes this process has read so far, from any thread.
uint64_t bytesReadByProcess() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// Large enough to stream (more than the engine keeps in memory) and
// incompressible, so its compressed data is as large as the entry. Progress
// comes at its first chunk and again at least every UZ_PROGRESS_BYTES, so an
// entry of three times that is reported on several times while it is written.
constexpr size_t kLargeSize = 3 * size_t{UZ_PROGRESS_BYTES};

std::string largeArchive(uint16_t method) {
  return buildZip(
      {fileEntry("large.bin", noise(kLargeSize, 7), method), fileEntry("after.txt", "after\n")});
}

class CancelInsideAnEntry : public ::testing::TestWithParam<uint16_t> {};

// On the calling thread (Threads 1) the entry is decoded where progress is
// reported, so the cancel at the second report comes inside it.
TEST_P(CancelInsideAnEntry, StopsBeforeItsRemainingDataIsReadAndLeavesNothing) {
  Sandbox sandbox;
  sandbox.writeArchive(largeArchive(GetParam()));
  RunRequest request = sandbox.request();
  request.options.Threads = 1;
  request.extension = true;
  int reportsInside = 0;
  uint64_t doneAtCancel = 0, readAtCancel = 0;
  bool cancelled = false;
  request.answers.progress = [&](const ProgressCall &call) -> int32_t {
    if (cancelled) ADD_FAILURE() << "progress was called after the cancel";
    if (call.entryName != "large.bin" || ++reportsInside < 2) return 0;
    doneAtCancel = call.done;
    readAtCancel = bytesReadByProcess();
    cancelled = true;
    return 1;
  };
  const RunOutcome outcome = runEngine(request);
  const uint64_t readAfterCancel = bytesReadByProcess() - readAtCancel;

  EXPECT_RESULT(outcome.result, UZ_CANCELLED);
  ASSERT_TRUE(cancelled) << "progress came fewer than twice inside the entry";
  // The second report comes at most UZ_PROGRESS_BYTES after the first one;
  // the time between reports can bring it sooner, even before a decoder that
  // works in blocks (bzip2) gives its first byte.
  EXPECT_LT(doneAtCancel, kLargeSize / 2);
  EXPECT_THAT(outcome.foreignThreads(), ::testing::IsEmpty());
  // The engine stopped within a few chunks of the cancel.
  EXPECT_LT(readAfterCancel, 2u << 20) << "the entry was read on after the cancel";
  EXPECT_THAT(sandbox.destinationTree(), ::testing::IsEmpty());
  EXPECT_THAT(sandbox.temporaries(), ::testing::IsEmpty());
  ASSERT_EQ(outcome.entryResults.size(), 1u);
  EXPECT_EQ(outcome.entryResults[0].entryName, "large.bin");
  EXPECT_RESULT(outcome.entryResults[0].result, UZ_CANCELLED);
}

INSTANTIATE_TEST_SUITE_P(Methods, CancelInsideAnEntry,
                         Values(kStored, kDeflated, kBzip2, kLzma, kXz, kZstd),
                         [](const auto &row) { return std::string(methodName(row.param)); });

class CancelWithWorkers : public ::testing::TestWithParam<uint16_t> {};

// With workers the entry is decoded off the calling thread, and a worker may
// finish it before it sees the cancel: then the file is whole, else there is
// none. Nothing after the cancel is started.
TEST_P(CancelWithWorkers, LeavesTheEntryWholeOrAbsentAndNothingAfterIt) {
  Sandbox sandbox;
  sandbox.writeArchive(largeArchive(GetParam()));
  RunRequest request = sandbox.request();
  request.options.Threads = 0;
  request.extension = true;
  bool cancelled = false;
  request.answers.progress = [&](const ProgressCall &call) -> int32_t {
    if (cancelled) ADD_FAILURE() << "progress was called after the cancel";
    cancelled = call.entryName == "large.bin";
    return cancelled ? 1 : 0;
  };
  const RunOutcome outcome = runEngine(request);

  EXPECT_RESULT(outcome.result, UZ_CANCELLED);
  ASSERT_TRUE(cancelled);
  EXPECT_THAT(outcome.foreignThreads(), ::testing::IsEmpty());
  EXPECT_THAT(sandbox.temporaries(), ::testing::IsEmpty());
  const FileTree tree = sandbox.destinationTree();
  const std::optional<std::string> large = fileAt(tree, "large.bin");
  if (large) {
    EXPECT_TRUE(*large == noise(kLargeSize, 7)) << "a partial file was left";
  }
  EXPECT_EQ(tree.size(), large ? 1u : 0u) << "an entry after the cancel was written";
  // A job dropped before it started is not reported.
  for (const EntryResultCall &call : outcome.entryResults) {
    EXPECT_EQ(call.entryName, "large.bin");
    EXPECT_RESULT(call.result, large ? UZ_OK : UZ_CANCELLED);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, CancelWithWorkers,
                         Values(kStored, kDeflated, kBzip2, kLzma, kXz, kZstd),
                         [](const auto &row) { return std::string(methodName(row.param)); });

TEST(Progress, CountsUpToTheSizesOfTheSelectedEntriesOnTheCallingThread) {
  for (const int32_t threads : {1, 0}) {
    Sandbox sandbox;
    std::vector<EntrySpec> entries;
    uint64_t total = 0;
    for (int i = 0; i < 6; ++i) {
      entries.push_back(fileEntry("part/e" + std::to_string(i) + ".txt",
                                  sampleText(3u << 20, static_cast<unsigned>(i)), kDeflated));
      total += entries.back().content.size();
    }
    entries.push_back(fileEntry("skipped.txt", sampleText(5u << 20, 9), kDeflated));
    RunRequest request = sandbox.request();
    request.options.Threads = threads;
    request.exclude = {"skipped.txt"};
    request.extension = true;
    const CheckedRun run = extractChecked(sandbox, buildZip(entries), request);

    EXPECT_RESULT(run.outcome.result, UZ_OK);
    expectHarmless(run);
    // A call once work is under way; on the calling thread also one per
    // 4 MiB decoded (workers may finish before the caller looks again).
    ASSERT_GE(run.outcome.progress.size(), threads == 1 ? 3u : 1u) << "Threads " << threads;
    uint64_t last = 0;
    for (const ProgressCall &call : run.outcome.progress) {
      EXPECT_EQ(call.total, total);
      EXPECT_GE(call.done, last);
      EXPECT_LE(call.done, total);
      EXPECT_EQ(call.entryName.rfind("part/e", 0), 0u) << call.entryName;
      last = call.done;
    }
  }
}

// ---- The result of each entry ----

struct ReasonRow {
  const char *label;
  std::function<void(const Sandbox &)> make;  // the archive and what the destination holds
  int32_t result;
  // Entry name (empty: the archive), its result and a phrase of its reason.
  std::vector<std::tuple<std::string, int32_t, std::string>> expected;
  std::vector<std::string> absent;  // nothing of these is left in the destination
};
PRINT_ROW_BY_LABEL(ReasonRow)

EntrySpec withBadCrc(EntrySpec entry) {
  entry.crc = crc32Of(entry.content) ^ 1u;
  return entry;
}

EntrySpec encrypted(EntrySpec entry) {
  entry.flags |= kFlagEncrypted;
  return entry;
}

std::vector<ReasonRow> reasonRows() {
  const auto zip = [](std::vector<EntrySpec> entries) {
    return [entries](const Sandbox &s) { s.writeArchive(buildZip(entries)); };
  };
  return {
      {"DamagedEntryAmongGoodOnes",
       zip({fileEntry("good/a.txt", "a\n"), withBadCrc(fileEntry("bad/b.txt", "b\n", kDeflated)),
            fileEntry("good/c.txt", "c\n")}),
       UZ_BAD_DATA,
       {{"good/a.txt", UZ_OK, ""}, {"bad/b.txt", UZ_BAD_DATA, "CRC-32"}, {"good/c.txt", UZ_OK, ""}},
       {"bad"}},
      {"FolderInTheWayOfAFile",
       [](const Sandbox &s) {
         std::filesystem::create_directories(s.destination() / "x.txt");
         s.writeArchive(buildZip({fileEntry("x.txt", "x\n"), fileEntry("y.txt", "y\n")}));
       },
       UZ_WRITE_ERROR,
       {{"x.txt", UZ_WRITE_ERROR, "a folder of the same name is in the way"}, {"y.txt", UZ_OK, ""}},
       {}},
      {"FileInTheWayOfAFolder",
       [](const Sandbox &s) {
         std::ofstream(s.destination() / "d") << "a file\n";
         s.writeArchive(buildZip({fileEntry("d/inner.txt", "i\n")}));
       },
       UZ_WRITE_ERROR,
       {{"d/inner.txt", UZ_WRITE_ERROR, "is a file, not a folder"}},
       {}},
      {"EncryptedWithoutPassword",
       zip({encrypted(fileEntry("locked/secret.txt", "secret\n"))}),
       UZ_PASSWORD,
       {{"locked/secret.txt", UZ_PASSWORD, "needs a password"}},
       {"locked"}},
      {"NotAZip",
       [](const Sandbox &s) { s.writeArchive(std::string(4000, 'x')); },
       UZ_BAD_ARCHIVE,
       {{"", UZ_BAD_ARCHIVE, "not a zip archive"}},
       {}},
      {"Truncated",
       [](const Sandbox &s) {
         const std::string whole = buildZip(
             {fileEntry("a.txt", sampleText(5000, 1), kDeflated), fileEntry("b.txt", "b\n")});
         s.writeArchive(whole.substr(0, whole.size() * 7 / 10));
       },
       UZ_BAD_ARCHIVE,
       {{"", UZ_BAD_ARCHIVE, "truncated"}},
       {}},
  };
}

class EntryResults : public ::testing::TestWithParam<ReasonRow> {};

TEST_P(EntryResults, NameEachEntryWithWhatHappenedToIt) {
  const ReasonRow &row = GetParam();
  Sandbox sandbox;
  row.make(sandbox);
  RunRequest request = sandbox.request();
  request.extension = true;
  const CheckedRun run = runChecked(sandbox, request);

  EXPECT_RESULT(run.outcome.result, row.result);
  expectHarmless(run);
  ASSERT_EQ(run.outcome.entryResults.size(), row.expected.size());
  for (size_t i = 0; i < row.expected.size(); ++i) {
    const auto &[name, result, phrase] = row.expected[i];
    const EntryResultCall &call = run.outcome.entryResults[i];
    EXPECT_EQ(call.entryName, name);
    EXPECT_RESULT(call.result, result);
    if (phrase.empty())
      EXPECT_EQ(call.reason, "<null>");
    else
      EXPECT_NE(call.reason.find(phrase), std::string::npos) << call.reason;
  }
  for (const std::string &path : row.absent)
    EXPECT_EQ(nodeAt(run.extracted, path), nullptr) << path << " was left behind";
}

INSTANTIATE_TEST_SUITE_P(Table, EntryResults, ::testing::ValuesIn(reasonRows()),
                         [](const auto &row) { return std::string(row.param.label); });

TEST(EntryResults, AFolderEntryStaysThoughItsFileFailed) {
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  const CheckedRun run = extractChecked(
      sandbox, buildZip({folderEntry("kept/"), withBadCrc(fileEntry("kept/deeper/b.txt", "b\n"))}),
      request);
  EXPECT_RESULT(run.outcome.result, UZ_BAD_DATA);
  EXPECT_TRUE(folderAt(run.extracted, "kept"));
  EXPECT_EQ(nodeAt(run.extracted, "kept/deeper"), nullptr);
}

}  // namespace
}  // namespace ziptest
