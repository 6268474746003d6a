// Extracting over a tree that is there already: every kind of thing in the
// way, with one thread and with several, and failures that must keep the old
// file.
#include <filesystem>

#include "EngineExpect.h"
#include "Processes.h"
#include "ZipBuilder.h"

namespace fs = std::filesystem;

namespace ziptest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

size_t openDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto &entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Many files in alternating folders, so several are replaced at once.
std::vector<EntrySpec> manyFiles(const std::string &flavour) {
  std::vector<EntrySpec> entries;
  for (unsigned i = 0; i < 300; ++i)
    entries.push_back(fileEntry("many/f" + std::to_string(i % 7) + "/n" + std::to_string(i),
                                flavour + sampleText(i * 37 % 5000, i), kDeflated));
  return entries;
}

// What the destination holds before the run: an earlier extraction of the
// same paths, and things of another kind where the archive has files or
// folders.
void makeOldTree(const fs::path &dest) {
  for (const EntrySpec &entry : manyFiles("old ")) writeFile(dest / entry.name, entry.content);
  writeFile(dest / "docs/readme.txt", "old readme\n");
  writeFile(dest / "big.txt", sampleText(12u << 20, 9));  // replaced by a streamed entry
  writeFile(dest / "readonly.txt", "old read-only\n");
  fs::permissions(dest / "readonly.txt", fs::perms::owner_read | fs::perms::group_read);
  writeFile(dest / "was-a-folder/inside.txt", "kept inside\n");
  writeFile(dest / "was-a-file", "old plain file\n");
  writeFile(dest / "becomes-link", "old file under the link's name\n");
  fs::create_symlink("docs/readme.txt", dest / "old-link");
}

std::string newArchive() {
  std::vector<EntrySpec> entries = manyFiles("new ");
  entries.push_back(folderEntry("docs/"));
  entries.push_back(fileEntry("docs/readme.txt", "new readme\n", kDeflated));
  entries.push_back(fileEntry("big.txt", sampleText(12u << 20, 10), kDeflated));
  entries.push_back(fileEntry("readonly.txt", "new read-only\n"));
  entries.push_back(fileEntry("was-a-folder", "a file where a folder is\n"));
  entries.push_back(fileEntry("was-a-file/inner.txt", "a folder where a file is\n"));
  entries.push_back(symlinkEntry("becomes-link", "docs/readme.txt"));
  entries.push_back(fileEntry("old-link", "a file where a link is\n"));
  return buildZip(entries);
}

class ReplacingTree : public ::testing::TestWithParam<int32_t> {};

TEST_P(ReplacingTree, ReplacesFilesAndKeepsWhatIsInTheWay) {
  Sandbox sandbox;
  makeOldTree(sandbox.destination());
  RunRequest request = sandbox.request();
  request.options.Threads = GetParam();
  const size_t descriptorsBefore = openDescriptors();
  const CheckedRun run = extractChecked(sandbox, newArchive(), request);
  expectHarmless(run);
  // The worst of the refusals: the folder and the file in the way.
  EXPECT_RESULT(run.outcome.result, UZ_WRITE_ERROR);
  // An old file held while it is freed must not outlive the call.
  EXPECT_EQ(openDescriptors(), descriptorsBefore);

  const FileTree &tree = run.extracted;
  for (const EntrySpec &entry : manyFiles("new "))
    EXPECT_EQ(fileAt(tree, entry.name), entry.content);
  EXPECT_EQ(fileAt(tree, "docs/readme.txt"), "new readme\n");
  EXPECT_TRUE(fileAt(tree, "big.txt") == sampleText(12u << 20, 10)) << "big.txt was not replaced";
  EXPECT_EQ(fileAt(tree, "readonly.txt"), "new read-only\n");
  EXPECT_EQ(linkAt(tree, "becomes-link"), "docs/readme.txt");
  // A folder, a file a folder needs and a link stay as they were.
  EXPECT_EQ(fileAt(tree, "was-a-folder/inside.txt"), "kept inside\n");
  EXPECT_EQ(fileAt(tree, "was-a-file"), "old plain file\n");
  EXPECT_EQ(linkAt(tree, "old-link"), "docs/readme.txt");
  EXPECT_FALSE(nodeAt(tree, "was-a-file/inner.txt"));

  const auto failed = [&](const std::string &name) { return run.outcome.linesMentioning(name); };
  EXPECT_THAT(failed("a folder of the same name is in the way: 'was-a-folder'"), Not(IsEmpty()));
  EXPECT_THAT(failed("'was-a-file/' is a file, not a folder"), Not(IsEmpty()));
  EXPECT_THAT(failed("'old-link' is a link"), Not(IsEmpty()));
}

INSTANTIATE_TEST_SUITE_P(Threads, ReplacingTree, ::testing::Values(1, 0, 4),
                         [](const auto &row) { return "Threads" + std::to_string(row.param); });

// A long row of folder entries, as archivers write them before the files,
// with a file and a link of the user's standing where two of them go, and
// one folder listed after a folder inside it. Each folder's outcome is the
// one it would have in its own turn, reported in the archive's order, with
// one thread and with several.
class FolderEntriesInARow : public ::testing::TestWithParam<int32_t> {};

TEST_P(FolderEntriesInARow, EachGetsTheOutcomeOfItsTurn) {
  Sandbox sandbox;
  const fs::path dest = sandbox.destination();
  writeFile(dest / "tree/blocked", "the user's file\n");
  fs::create_directories(sandbox.outside());
  fs::create_symlink(sandbox.outside(), dest / "tree/linked");
  const FileTree before = sandbox.destinationTree();

  std::vector<EntrySpec> entries{folderEntry("tree/")};
  std::vector<std::string> made{"tree"};
  for (int a = 0; a < 4; ++a) {
    const std::string top = "tree/a" + std::to_string(a);
    entries.push_back(folderEntry(top + "/"));
    made.push_back(top);
    for (int b = 0; b < 4; ++b) {
      const std::string middle = top + "/b" + std::to_string(b);
      entries.push_back(folderEntry(middle + "/"));
      made.push_back(middle);
      for (int c = 0; c < 2; ++c) {
        entries.push_back(folderEntry(middle + "/c" + std::to_string(c) + "/"));
        made.push_back(middle + "/c" + std::to_string(c));
      }
    }
  }
  for (const char *name : {"tree/blocked/", "tree/blocked/inner/", "tree/linked/",
                           "tree/linked/inner/", "tree/late/deep/", "tree/late/"})
    entries.push_back(folderEntry(name));
  made.push_back("tree/late/deep");
  made.push_back("tree/late");
  entries.push_back(fileEntry("tree/a1/b2/c1/file.txt", "in a folder made ahead\n", kDeflated));
  entries.push_back(fileEntry("tree/blocked/inner/x.txt", "under the user's file\n"));
  entries.push_back(fileEntry("tree/linked/inner/y.txt", "through the user's link\n"));

  RunRequest request = sandbox.request();
  request.options.Threads = GetParam();
  const CheckedRun run = extractChecked(sandbox, buildZip(entries), request);
  expectHarmless(run);  // nothing made through the link either
  // The worse of the two refusals: the file in the way.
  EXPECT_RESULT(run.outcome.result, UZ_WRITE_ERROR);

  std::vector<std::string> created;
  for (const std::string &line : run.outcome.linesMentioning("creating: "))
    created.push_back(line.substr(line.find("creating: ") + 10));
  std::vector<std::string> expected;
  for (const std::string &folder : made) expected.push_back(folder + "/");
  EXPECT_EQ(created, expected);
  for (const std::string &folder : made) {
    ASSERT_TRUE(nodeAt(run.extracted, folder)) << folder;
    EXPECT_EQ(nodeAt(run.extracted, folder)->type, NodeType::Folder) << folder;
  }
  EXPECT_EQ(fileAt(run.extracted, "tree/a1/b2/c1/file.txt"), "in a folder made ahead\n");
  EXPECT_EQ(fileAt(run.extracted, "tree/blocked"), fileAt(before, "tree/blocked"));
  EXPECT_EQ(linkAt(run.extracted, "tree/linked"), sandbox.outside().string());
  const auto failed = [&](const std::string &text) { return run.outcome.linesMentioning(text); };
  EXPECT_EQ(failed("'tree/blocked/' is a file, not a folder").size(), 3u);
  EXPECT_EQ(failed("folder 'tree/linked/' is a link").size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Threads, FolderEntriesInARow, ::testing::Values(1, 0, 4),
                         [](const auto &row) { return "Threads" + std::to_string(row.param); });

// An entry that fails while it replaces a file leaves the old file as it
// was: the same bytes, the same file.
class FailedReplacement : public ::testing::TestWithParam<int32_t> {};

TEST_P(FailedReplacement, KeepsTheOldFile) {
  Sandbox sandbox;
  const fs::path dest = sandbox.destination();
  writeFile(dest / "small.txt", "old small\n");
  writeFile(dest / "streamed.txt", "old streamed\n");
  writeFile(dest / "fine.txt", "old fine\n");
  const FileTree before = sandbox.destinationTree();
  EntrySpec small = fileEntry("small.txt", sampleText(4000, 1), kDeflated);
  small.crc = crc32Of(small.content) ^ 1u;
  // Beyond what is decoded in memory, so its bytes reach the disk before the
  // check fails.
  EntrySpec streamed = fileEntry("streamed.txt", sampleText(12u << 20, 2), kDeflated);
  streamed.crc = crc32Of(streamed.content) ^ 1u;
  RunRequest request = sandbox.request();
  request.options.Threads = GetParam();
  const CheckedRun run = extractChecked(
      sandbox, buildZip({small, streamed, fileEntry("fine.txt", "new fine\n")}), request);
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, UZ_BAD_DATA);
  EXPECT_EQ(fileAt(run.extracted, "small.txt"), "old small\n");
  EXPECT_EQ(fileAt(run.extracted, "streamed.txt"), "old streamed\n");
  ASSERT_TRUE(nodeAt(run.extracted, "small.txt") && nodeAt(run.extracted, "streamed.txt"));
  EXPECT_EQ(nodeAt(run.extracted, "small.txt")->inode, nodeAt(before, "small.txt")->inode);
  EXPECT_EQ(nodeAt(run.extracted, "streamed.txt")->inode, nodeAt(before, "streamed.txt")->inode);
  EXPECT_EQ(fileAt(run.extracted, "fine.txt"), "new fine\n");
}

INSTANTIATE_TEST_SUITE_P(Threads, FailedReplacement, ::testing::Values(1, 0, 4),
                         [](const auto &row) { return "Threads" + std::to_string(row.param); });

// Streamed, so progress is reported while it is written.
std::string bigReplacement() {
  return buildZip({fileEntry("big.bin", noise(12u << 20, 3), kDeflated)});
}

// A cancel inside a large replacement keeps the old file too. On the calling
// thread (Threads 1) the first progress report comes at the entry's first
// chunk, so the cancel is inside it.
TEST(CancelledReplacement, KeepsTheOldFile) {
  Sandbox sandbox;
  writeFile(sandbox.destination() / "big.bin", "old big\n");
  RunRequest request = sandbox.request();
  request.options.Threads = 1;
  request.extension = true;
  uint64_t doneAtCancel = 0;
  request.answers.progress = [&](const ProgressCall &call) {
    if (call.entryName != "big.bin") return 0;
    doneAtCancel = call.done;
    return 1;
  };
  const CheckedRun run = extractChecked(sandbox, bigReplacement(), request);
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, UZ_CANCELLED);
  EXPECT_LT(doneAtCancel, 12u << 20) << "the cancel came after the entry was written";
  EXPECT_EQ(fileAt(run.extracted, "big.bin"), "old big\n");
}

// With workers the entry may be finished before the cancel is seen: the file
// is then the new one, whole, and otherwise still the old one.
class CancelledReplacementWithWorkers : public ::testing::TestWithParam<int32_t> {};

TEST_P(CancelledReplacementWithWorkers, KeepsTheOldFileOrPutsTheWholeNewOne) {
  Sandbox sandbox;
  writeFile(sandbox.destination() / "big.bin", "old big\n");
  RunRequest request = sandbox.request();
  request.options.Threads = GetParam();
  request.extension = true;
  request.answers.progress = [](const ProgressCall &call) {
    return call.entryName == "big.bin" ? 1 : 0;
  };
  const CheckedRun run = extractChecked(sandbox, bigReplacement(), request);
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, UZ_CANCELLED);
  const std::optional<std::string> big = fileAt(run.extracted, "big.bin");
  ASSERT_TRUE(big) << "the old file was removed";
  const bool replaced = *big != "old big\n";
  if (replaced) {
    EXPECT_TRUE(*big == noise(12u << 20, 3)) << "a partial file was put in place";
  }
  for (const EntryResultCall &call : run.outcome.entryResults)
    EXPECT_RESULT(call.result, replaced ? UZ_OK : UZ_CANCELLED);
}

INSTANTIATE_TEST_SUITE_P(Threads, CancelledReplacementWithWorkers, ::testing::Values(0, 4),
                         [](const auto &row) { return "Threads" + std::to_string(row.param); });

// A file that another program puts under an entry's name while the entry is
// written is asked about like any existing file, and the answer holds.
class AppearingFile : public ::testing::TestWithParam<int32_t> {};

TEST_P(AppearingFile, IsAskedAboutAndTheAnswerHolds) {
  Sandbox sandbox;
  const fs::path late = sandbox.destination() / "late.txt";
  // Large enough to stream: its file is made before its bytes are decoded.
  const std::string ours = sampleText(12u << 20, 4);
  RunRequest request = sandbox.request();
  // On the calling thread the first progress call comes while the entry is
  // decoded, so the other program's file lands between the look and the
  // rename.
  request.options.Threads = 1;
  request.extension = true;
  request.answers.progress = [&late](const ProgressCall &) {
    if (!fs::exists(late)) writeFile(late, "theirs\n");
    return 0;
  };
  std::vector<std::string> asked;
  request.answers.replace = [&asked](const std::string &name) {
    asked.push_back(name);
    return GetParam();
  };
  const CheckedRun run =
      extractChecked(sandbox, buildZip({fileEntry("late.txt", ours, kDeflated)}), request);
  expectHarmless(run);
  EXPECT_THAT(asked, ElementsAre("late.txt"));
  if (GetParam() == UZ_REPLACE_YES) {
    EXPECT_RESULT(run.outcome.result, UZ_OK);
    EXPECT_EQ(fileAt(run.extracted, "late.txt"), ours);
  } else {
    EXPECT_RESULT(run.outcome.result, UZ_SKIPPED);
    EXPECT_EQ(fileAt(run.extracted, "late.txt"), "theirs\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, AppearingFile, ::testing::Values(UZ_REPLACE_YES, UZ_REPLACE_NO),
                         [](const auto &row) {
                           return row.param == UZ_REPLACE_YES ? std::string("Replace")
                                                              : std::string("Keep");
                         });

// Old files held while they are freed count against the descriptor limit.
// Only large ones are held: the old files are made large, and sparse, so
// that they cost no disk.
TEST(ReplacingTreeUnderLimits, ReplacesEveryFileWithinALowDescriptorLimit) {
  Sandbox sandbox;
  std::vector<EntrySpec> entries = manyFiles("new ");
  for (const EntrySpec &entry : manyFiles("old ")) {
    writeFile(sandbox.destination() / entry.name, entry.content);
    fs::resize_file(sandbox.destination() / entry.name, 4u << 20);
  }
  sandbox.writeArchive(buildZip(entries));
  RunRequest request = sandbox.request();
  request.options.Threads = 0;
  ChildLimits limits;
  limits.maxOpenFiles = 64;
  EXPECT_RESULT(runEngineInChild(request, limits), UZ_OK);
  const FileTree tree = sandbox.destinationTree();
  for (const EntrySpec &entry : entries) EXPECT_EQ(fileAt(tree, entry.name), entry.content);
}

}  // namespace
}  // namespace ziptest
