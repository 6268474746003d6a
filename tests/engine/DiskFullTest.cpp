// A destination whose disk fills up: the first entry that finds it full ends
// the call, leaves nothing behind and is named in the results, and the call
// says it stopped for a full disk in words the caller can compare. A write
// refused for another reason fails its entry alone.
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "EngineExpect.h"
#include "Processes.h"
#include "SkipUnderCi.h"
#include "SmallFileSystem.h"
#include "ZipBuilder.h"

namespace ziptest {
namespace {

using ::testing::IsEmpty;

constexpr uint64_t kDiskSize = 4u << 20;

struct DiskFullRow {
  std::string label;
  uint16_t method;
  size_t size;         // of the failing entry and of every entry after it
  uint64_t leaveFree;  // less than `size`, so none of them fits
  bool replaces;       // the failing entry replaces a file that is there
  int32_t threads;
};
PRINT_ROW_BY_LABEL(DiskFullRow)

std::vector<DiskFullRow> diskFullRows() {
  std::vector<DiskFullRow> rows;
  for (const int32_t threads : {1, 0}) {
    const std::string suffix = "Threads" + std::to_string(threads);
    // Decoded in memory, then written to an unnamed file that replaces one.
    rows.push_back({"Stored" + suffix, kStored, 2u << 20, 1u << 20, true, threads});
    // Beyond what is decoded in memory: written as it is decoded.
    rows.push_back({"StreamedLarge" + suffix, kDeflated, 12u << 20, 1u << 20, true, threads});
    // New files small enough to be made under their final names at once.
    rows.push_back({"SmallEntries" + suffix, kDeflated, 40u << 10, 16u << 10, false, threads});
  }
  return rows;
}

class DiskFull : public ::testing::TestWithParam<DiskFullRow> {};

TEST_P(DiskFull, TheFirstEntryThatFindsItFullEndsTheCall) {
  const DiskFullRow &row = GetParam();
  Sandbox sandbox;
  std::optional<SmallFileSystem> disk;
  try {
    disk.emplace(sandbox.destination(), kDiskSize);
  } catch (const std::runtime_error &e) {
    SKIP_OR_FAIL_UNDER_CI(e.what());
  }
  const auto content = [&](unsigned seed) { return sampleText(row.size, seed); };
  if (row.replaces) writeFile(sandbox.destination() / "dir/full.bin", "old full\n");
  writeFile(sandbox.destination() / "dir/after-1.bin", "old after\n");
  disk->fill(row.leaveFree);
  const FileTree before = sandbox.destinationTree();

  RunRequest request = sandbox.request();
  request.options.Threads = row.threads;
  request.options.OverwriteMode = UZ_OVERWRITE_ALWAYS;
  request.extension = true;
  // An empty file takes no room on a tmpfs, so it is written whatever the
  // workers' timing.
  const CheckedRun run = extractChecked(
      sandbox,
      buildZip({fileEntry("before.txt", ""), fileEntry("dir/full.bin", content(1), row.method),
                fileEntry("dir/after-1.bin", content(2), row.method),
                fileEntry("dir/after-2.bin", content(3), row.method),
                fileEntry("later/after-3.bin", content(4), row.method)}),
      request);
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, UZ_WRITE_ERROR);

  const std::vector<EntryResultCall> &results = run.outcome.entryResults;
  ASSERT_EQ(results.size(), 3u) << "entries after the failing one were reported";
  EXPECT_EQ(results[0].entryName, "before.txt");
  EXPECT_RESULT(results[0].result, UZ_OK);
  EXPECT_EQ(results[1].entryName, "dir/full.bin");
  EXPECT_RESULT(results[1].result, UZ_WRITE_ERROR);
  EXPECT_EQ(results[1].reason, "cannot write 'full.bin': " UZ_REASON_DISK_FULL);
  EXPECT_EQ(results[2].entryName, "");
  EXPECT_RESULT(results[2].result, UZ_WRITE_ERROR);
  EXPECT_EQ(results[2].reason, UZ_REASON_DISK_FULL);

  // The empty file is there; the failing entry and every entry after it
  // left nothing, and the files that were there are as they were.
  FileTree expected = before;
  expected["before.txt"].type = NodeType::File;
  EXPECT_THAT(contentDifferences(expected, run.extracted), IsEmpty());
  if (row.replaces) {
    ASSERT_TRUE(nodeAt(run.extracted, "dir/full.bin"));
    EXPECT_EQ(nodeAt(run.extracted, "dir/full.bin")->inode, nodeAt(before, "dir/full.bin")->inode);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DiskFull, ::testing::ValuesIn(diskFullRows()),
                         [](const auto &row) { return row.param.label; });

// With no inode left nothing more can be made: the first thing that cannot
// is a folder or a link on the calling thread, or a file on a worker.
struct NoInodeRow {
  std::string label;
  EntrySpec entry;
  std::string reason;  // the failing entry's
  int32_t threads;
};
PRINT_ROW_BY_LABEL(NoInodeRow)

std::vector<NoInodeRow> noInodeRows() {
  std::vector<NoInodeRow> rows;
  for (const int32_t threads : {1, 0}) {
    const std::string suffix = "Threads" + std::to_string(threads);
    rows.push_back({"Folder" + suffix, folderEntry("dir/new/"),
                    "cannot create folder 'dir/new/': " UZ_REASON_DISK_FULL, threads});
    rows.push_back({"Link" + suffix, symlinkEntry("dir/link", "after-1.bin"),
                    "cannot create link 'link': " UZ_REASON_DISK_FULL, threads});
    rows.push_back({"File" + suffix, fileEntry("dir/new.txt", "new\n"),
                    "cannot create 'new.txt': " UZ_REASON_DISK_FULL, threads});
  }
  return rows;
}

class NoInodeLeft : public ::testing::TestWithParam<NoInodeRow> {};

TEST_P(NoInodeLeft, TheFirstEntryThatCannotBeMadeEndsTheCall) {
  const NoInodeRow &row = GetParam();
  Sandbox sandbox;
  std::optional<SmallFileSystem> disk;
  try {
    disk.emplace(sandbox.destination(), kDiskSize, 64);
  } catch (const std::runtime_error &e) {
    SKIP_OR_FAIL_UNDER_CI(e.what());
  }
  writeFile(sandbox.destination() / "dir/after-1.bin", "old after\n");
  disk->fillInodes();
  const FileTree before = sandbox.destinationTree();

  RunRequest request = sandbox.request();
  request.options.Threads = row.threads;
  request.options.OverwriteMode = UZ_OVERWRITE_ALWAYS;
  request.extension = true;
  const CheckedRun run =
      extractChecked(sandbox,
                     buildZip({row.entry, fileEntry("dir/after-1.bin", "new after\n"),
                               fileEntry("later/after-2.bin", "new after\n")}),
                     request);
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, UZ_WRITE_ERROR);

  const std::vector<EntryResultCall> &results = run.outcome.entryResults;
  ASSERT_EQ(results.size(), 2u) << "entries after the failing one were reported";
  EXPECT_EQ(results[0].entryName, row.entry.name);
  EXPECT_RESULT(results[0].result, UZ_WRITE_ERROR);
  EXPECT_EQ(results[0].reason, row.reason);
  EXPECT_EQ(results[1].entryName, "");
  EXPECT_RESULT(results[1].result, UZ_WRITE_ERROR);
  EXPECT_EQ(results[1].reason, UZ_REASON_DISK_FULL);
  EXPECT_THAT(contentDifferences(before, run.extracted), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, NoInodeLeft, ::testing::ValuesIn(noInodeRows()),
                         [](const auto &row) { return row.param.label; });

// A write refused inside a large entry (here by the file-size limit) fails
// the entry and leaves no file, wherever the write ran: a streamed entry's
// last buffer is written on a thread of its own after its decoding has ended,
// and a large stored entry is copied in runs, the first on the entry's own
// thread and the others on helpers.
struct RefusedWrite {
  const char *label;
  uint16_t method;
  size_t size;
  size_t limit;  // the largest file the child may write
  int32_t threads;
};
PRINT_ROW_BY_LABEL(RefusedWrite)

constexpr size_t kStreamedSize = (9u << 20) + 1234;
constexpr size_t kStoredInRunsSize = (33u << 20) + 1234;

const RefusedWrite kRefusedWrites[] = {
    {"OnTheLastByteOfAStreamedEntry", kZstd, kStreamedSize, kStreamedSize - 1, 2},
    {"InTheFirstRunOfAStoredEntry", kStored, kStoredInRunsSize, 1u << 20, 4},
    {"OnTheLastByteOfAStoredEntry", kStored, kStoredInRunsSize, kStoredInRunsSize - 1, 4},
};

class WriteRefused : public ::testing::TestWithParam<RefusedWrite> {};

TEST_P(WriteRefused, FailsTheEntryAndLeavesNoFile) {
  const RefusedWrite &row = GetParam();
  Sandbox sandbox;
  sandbox.writeArchive(buildZip({fileEntry("big.bin", sampleText(row.size, 7), row.method),
                                 fileEntry("after.txt", "after\n")}));
  RunRequest request = sandbox.request();
  request.options.Threads = row.threads;
  ChildLimits limits;
  limits.maxFileSize = static_cast<off_t>(row.limit);
  EXPECT_RESULT(runEngineInChild(request, limits), UZ_WRITE_ERROR);
  const FileTree extracted = sandbox.destinationTree();
  EXPECT_EQ(nodeAt(extracted, "big.bin"), nullptr) << "the refused entry left a file";
  EXPECT_EQ(fileAt(extracted, "after.txt"), "after\n");
  EXPECT_THAT(sandbox.temporaries(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, WriteRefused, ::testing::ValuesIn(kRefusedWrites),
                         [](const auto &row) { return std::string(row.param.label); });

}  // namespace
}  // namespace ziptest
