// The extension: progress while entries are written, a cancel that stops in
// the middle of an entry, and the result of every entry with its reason.
#include <fstream>
#include <sstream>
#include <thread>

#include "EngineExpect.h"
#include "ZipBuilder.h"

namespace ziptest {
namespace {

using ::testing::Combine;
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
// incompressible, so its compressed data is as large as the entry.
constexpr size_t kLargeSize = 12u << 20;
constexpr size_t kEnoughRead = 256u << 10;

class CancelInsideAnEntry : public ::testing::TestWithParam<std::tuple<uint16_t, int32_t>> {};

TEST_P(CancelInsideAnEntry, StopsBeforeItsRemainingDataIsReadAndLeavesNothing) {
  const auto [method, threads] = GetParam();
  Sandbox sandbox;
  sandbox.writeArchive(buildZip(
      {fileEntry("large.bin", noise(kLargeSize, 7), method), fileEntry("after.txt", "after\n")}));
  RunRequest request = sandbox.request();
  request.options.Threads = threads;
  request.extension = true;
  uint64_t readAtStart = 0, readAtCancel = 0;
  bool cancelled = false;
  request.answers.progress = [&](const ProgressCall &call) -> int32_t {
    if (cancelled) ADD_FAILURE() << "progress was called after the cancel";
    if (call.entryName != "large.bin") return 0;
    // The entry is being read (on a worker or on this thread): cancel once
    // some of it has come in.
    for (int spin = 0; spin < 10000000 && bytesReadByProcess() - readAtStart < kEnoughRead; ++spin)
      std::this_thread::yield();
    readAtCancel = bytesReadByProcess();
    cancelled = true;
    return 1;
  };
  readAtStart = bytesReadByProcess();
  const RunOutcome outcome = runEngine(request);
  const uint64_t readAfterCancel = bytesReadByProcess() - readAtCancel;

  EXPECT_RESULT(outcome.result, UZ_CANCELLED);
  ASSERT_TRUE(cancelled);
  // A busy machine can let a worker read the whole entry before the cancel
  // is given; then there is nothing to stop.
  if (readAtCancel - readAtStart >= kLargeSize)
    GTEST_SKIP() << "the entry was read before the cancel";
  EXPECT_THAT(outcome.foreignThreads(), ::testing::IsEmpty());
  // The engine stopped within a few chunks of the cancel.
  EXPECT_LT(readAfterCancel, 2u << 20) << "the entry was read on after the cancel";
  EXPECT_THAT(sandbox.destinationTree(), ::testing::IsEmpty());
  EXPECT_THAT(sandbox.temporaries(), ::testing::IsEmpty());
  ASSERT_FALSE(outcome.entryResults.empty());
  EXPECT_EQ(outcome.entryResults.back().entryName, "large.bin");
  EXPECT_RESULT(outcome.entryResults.back().result, UZ_CANCELLED);
}

INSTANTIATE_TEST_SUITE_P(Methods, CancelInsideAnEntry,
                         Combine(Values(kStored, kDeflated, kBzip2, kLzma, kXz, kZstd),
                                 Values(1, 0)),
                         [](const auto &row) {
                           return std::string(methodName(std::get<0>(row.param))) + "_Threads" +
                                  std::to_string(std::get<1>(row.param));
                         });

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
