// The world around the archive: missing or unreadable archives, bad
// destinations, a full disk, and files that change during the call.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "EngineExpect.h"
#include "Processes.h"
#include "ZipBuilder.h"

namespace fs = std::filesystem;

namespace ziptest {
namespace {

using ::testing::Combine;
using ::testing::IsEmpty;
using ::testing::Values;

std::string smallArchive() {
  return buildZip({fileEntry("a.txt", "a"), fileEntry("d/b.txt", "b", kDeflated)});
}

TEST(Archive, MissingGivesNoArchive) {
  Sandbox sandbox;
  const CheckedRun run = runChecked(sandbox, sandbox.request());
  EXPECT_RESULT(run.outcome.result, UZ_NO_ARCHIVE);
  expectHarmless(run);
  EXPECT_THAT(run.extracted, IsEmpty());
}

TEST(Archive, FolderInsteadOfFileIsRefused) {
  Sandbox sandbox;
  fs::create_directory(sandbox.root() / "archive.zip");
  const CheckedRun run = runChecked(sandbox, sandbox.request());
  EXPECT_RESULT(run.outcome.result, UZ_NO_ARCHIVE);
  expectHarmless(run);
  EXPECT_THAT(run.extracted, IsEmpty());
}

TEST(Archive, UnreadableGivesNoArchive) {
  Sandbox sandbox;
  const fs::path archive = sandbox.writeArchive(smallArchive());
  fs::permissions(archive, fs::perms::none);
  openToOthers(sandbox.destination());
  fs::permissions(sandbox.destination(), fs::perms::all, fs::perm_options::add);
  const RunRequest request = sandbox.request();
  ChildLimits limits;
  limits.unprivileged = true;
  EXPECT_RESULT(runEngineInChild(request, limits), UZ_NO_ARCHIVE);
  EXPECT_THAT(sandbox.destinationTree(), IsEmpty());
}

// Extracts the entries in a child process under `limits` and expects every
// one of them on disk.
void expectAllExtractedUnder(const std::vector<EntrySpec> &entries, int32_t threads,
                             const ChildLimits &limits) {
  Sandbox sandbox;
  sandbox.writeArchive(buildZip(entries));
  if (limits.unprivileged) {
    openToOthers(sandbox.destination());
    fs::permissions(sandbox.destination(), fs::perms::all);
  }
  RunRequest request = sandbox.request();
  request.options.Threads = threads;
  SCOPED_TRACE("Threads " + std::to_string(threads));
  EXPECT_RESULT(runEngineInChild(request, limits), UZ_OK);
  const FileTree tree = sandbox.destinationTree();
  for (const EntrySpec &entry : entries) EXPECT_EQ(fileAt(tree, entry.name), entry.content);
}

// The host refuses every new thread: the calling thread does all the work.
TEST(Host, WorkersThatCannotStartLeaveTheirWorkToTheCallingThread) {
  std::vector<EntrySpec> entries;
  for (int i = 0; i < 12; ++i) {
    // Appended rather than concatenated: GCC 12 warns about a prepended
    // literal (-Wrestrict, a false positive) in release builds.
    std::string name = "f";
    name += std::to_string(i % 3);
    name += "/e";
    name += std::to_string(i);
    name += ".txt";
    entries.push_back(fileEntry(name, sampleText(i % 4 == 0 ? 9u << 20 : 20000, i), kDeflated));
  }
  ChildLimits limits;
  limits.unprivileged = true;
  limits.maxThreads = 1;
  for (const int32_t threads : {0, 4, 64}) expectAllExtractedUnder(entries, threads, limits);
}

std::string deepName(size_t levels, const std::string &file) {
  std::string name;
  for (size_t i = 0; i < levels; ++i) name += "d/";
  return name + file;
}

// Sound archives extract within the descriptor limit the host sets, however
// many folders they fill and however deep they go.
TEST(Host, ExtractsWithinALowDescriptorLimit) {
  std::vector<EntrySpec> entries;
  for (int i = 0; i < 100; ++i)
    entries.push_back(
        fileEntry("folder" + std::to_string(i) + "/file.txt", sampleText(3000, i), kDeflated));
  entries.push_back(fileEntry(deepName(2000, "deep.txt"), "deep\n"));
  for (const auto &[threads, limit] : {std::pair{0, 64u}, std::pair{1, 64u}, std::pair{0, 256u}}) {
    ChildLimits limits;
    limits.maxOpenFiles = limit;
    SCOPED_TRACE("descriptor limit " + std::to_string(limit));
    expectAllExtractedUnder(entries, threads, limits);
  }
}

// The folders made for a deep entry that failed go again, every level.
TEST(Host, ADeepEntryThatFailsLeavesNoFolders) {
  EntrySpec damaged = fileEntry(deepName(2000, "deep.txt"), "deep\n");
  damaged.crc = crc32Of(damaged.content) ^ 1u;
  Sandbox sandbox;
  fs::create_directories(sandbox.destination() / "d");  // there before: it stays
  const CheckedRun run = extractChecked(sandbox, buildZip({damaged}));
  EXPECT_RESULT(run.outcome.result, UZ_BAD_DATA);
  EXPECT_EQ(run.extracted.size(), 1u);
  EXPECT_TRUE(folderAt(run.extracted, "d"));
}

TEST(Destination, MissingIsRefusedAndNotCreated) {
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.destination = sandbox.destination() / "not-there";
  const CheckedRun run = extractChecked(sandbox, smallArchive(), request);
  EXPECT_RESULT(run.outcome.result, UZ_BAD_DESTINATION);
  expectHarmless(run);
  EXPECT_THAT(run.extracted, IsEmpty());
}

TEST(Destination, AFileIsRefused) {
  Sandbox sandbox;
  { std::ofstream(sandbox.destination() / "plain-file") << "not a folder\n"; }
  RunRequest request = sandbox.request();
  request.destination = sandbox.destination() / "plain-file";
  const CheckedRun run = extractChecked(sandbox, smallArchive(), request);
  EXPECT_RESULT(run.outcome.result, UZ_BAD_DESTINATION);
  expectHarmless(run);
  EXPECT_EQ(fileAt(run.extracted, "plain-file"), "not a folder\n");
}

// Root may write anywhere, so the run drops to an unprivileged user first.
TEST(Destination, ReadOnlyIsRefused) {
  Sandbox sandbox;
  sandbox.writeArchive(smallArchive());
  openToOthers(sandbox.destination());
  fs::permissions(sandbox.destination(), fs::perms::owner_read | fs::perms::owner_exec |
                                             fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
  const FileTree before = sandbox.outsideTree();
  const RunRequest request = sandbox.request();
  ChildLimits limits;
  limits.unprivileged = true;
  EXPECT_RESULT(runEngineInChild(request, limits), UZ_BAD_DESTINATION);
  EXPECT_THAT(sandbox.destinationTree(), IsEmpty());
  EXPECT_THAT(changes(before, sandbox.outsideTree()), IsEmpty());
}

TEST(Destination, ReadOnlySubfolderFailsOnlyItsEntries) {
  Sandbox sandbox;
  sandbox.writeArchive(buildZip({fileEntry("ro/x.txt", "x"), fileEntry("ok.txt", "ok")}));
  fs::create_directory(sandbox.destination() / "ro");
  openToOthers(sandbox.destination() / "ro");
  fs::permissions(sandbox.destination(), fs::perms::all);
  fs::permissions(sandbox.destination() / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                                    fs::perms::others_read |
                                                    fs::perms::others_exec);
  const RunRequest request = sandbox.request();
  ChildLimits limits;
  limits.unprivileged = true;
  EXPECT_RESULT(runEngineInChild(request, limits), UZ_WRITE_ERROR);
  const FileTree extracted = sandbox.destinationTree();
  EXPECT_EQ(fileAt(extracted, "ok.txt"), "ok");
  EXPECT_EQ(nodeAt(extracted, "ro/x.txt"), nullptr);
  EXPECT_THAT(sandbox.temporaries(), IsEmpty());
}

// A full disk, made by the file-size limit: the big entry fails with no
// partial file, the small ones land, and an existing file of the big one's
// name stays as it was.
class FullDisk : public ::testing::TestWithParam<std::tuple<uint16_t, int32_t, bool>> {};

TEST_P(FullDisk, GivesWriteErrorAndNoPartialFile) {
  const auto [method, threads, existing] = GetParam();
  Sandbox sandbox;
  sandbox.writeArchive(
      buildZip({fileEntry("small1.txt", "one\n"), fileEntry("big.bin", noise(2u << 20, 5), method),
                fileEntry("small2.txt", "two\n", method)}));
  if (existing) std::ofstream(sandbox.destination() / "big.bin") << "kept\n";
  const FileTree before = sandbox.outsideTree();
  RunRequest request = sandbox.request();
  request.options.Threads = threads;
  ChildLimits limits;
  limits.maxFileSize = 256 * 1024;
  EXPECT_RESULT(runEngineInChild(request, limits), UZ_WRITE_ERROR);
  const FileTree extracted = sandbox.destinationTree();
  EXPECT_EQ(fileAt(extracted, "small1.txt"), "one\n");
  EXPECT_EQ(fileAt(extracted, "small2.txt"), "two\n");
  if (existing)
    EXPECT_EQ(fileAt(extracted, "big.bin"), "kept\n");
  else
    EXPECT_EQ(nodeAt(extracted, "big.bin"), nullptr) << "a partial file was left";
  EXPECT_THAT(sandbox.temporaries(), IsEmpty());
  EXPECT_THAT(changes(before, sandbox.outsideTree()), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Disk, FullDisk,
                         Combine(Values(kStored, kDeflated), Values(1, 0), ::testing::Bool()),
                         [](const auto &testRow) {
                           return std::string(methodName(std::get<0>(testRow.param))) + "_Threads" +
                                  std::to_string(std::get<1>(testRow.param)) +
                                  (std::get<2>(testRow.param) ? "_OverExistingFile" : "_Fresh");
                         });

// ---- Changes during the call ----

std::vector<EntrySpec> fiveEntries() {
  std::vector<EntrySpec> entries;
  for (int i = 0; i < 5; ++i) {
    // Appended, as above.
    std::string name = "f";
    name += std::to_string(i);
    name += ".txt";
    entries.push_back(fileEntry(name, sampleText(50000, i), kDeflated));
  }
  return entries;
}

// Every file on disk must be one of the entries, whole.
void expectOnlyWholeEntries(const FileTree &tree, const std::vector<EntrySpec> &entries) {
  for (const auto &[path, node] : tree) {
    if (node.type != NodeType::File) continue;
    bool whole = false;
    for (const EntrySpec &entry : entries)
      whole = whole || (entry.name == path && entry.content == node.content);
    EXPECT_TRUE(whole) << path << " is not a whole entry";
  }
}

TEST(DuringTheCall, DestinationRemoved) {
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  const fs::path destination = sandbox.destination();
  request.answers.service = [destination](const std::string &, uint64_t, size_t index) {
    // A worker may still be making the file of an entry before this one, so
    // a first pass can leave the folder behind; by the time those jobs are
    // done it is gone.
    if (index == 2)
      while (fs::exists(destination)) removeTree(destination);
    return 0;
  };
  const std::vector<EntrySpec> entries = fiveEntries();
  sandbox.writeArchive(buildZip(entries));
  // Removing the destination changes its parent's time; nothing else may change.
  const std::string parent = "level1/level2/level3";
  FileTree before = sandbox.outsideTree();
  const RunOutcome outcome = runEngine(request);
  FileTree after = sandbox.outsideTree();
  before.erase(parent);
  after.erase(parent);
  EXPECT_THAT(changes(before, after), IsEmpty());
  EXPECT_THAT(sandbox.temporaries(), IsEmpty());
  EXPECT_RESULT(outcome.result, UZ_WRITE_ERROR);
  EXPECT_THAT(outcome.foreignThreads(), IsEmpty());
  expectOnlyWholeEntries(sandbox.destinationTree(), entries);
}

TEST(DuringTheCall, ArchiveReplacedByOtherBytes) {
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  const fs::path archive = request.archive;
  request.answers.service = [archive](const std::string &, uint64_t, size_t index) {
    if (index == 1) {
      const fs::path fresh = archive.string() + ".new";
      std::ofstream(fresh, std::ios::binary) << noise(400000, 7);
      fs::rename(fresh, archive);
    }
    return 0;
  };
  const std::vector<EntrySpec> entries = fiveEntries();
  const std::string bytes = buildZip(entries);
  sandbox.writeArchive(bytes);
  const FileTree before = sandbox.outsideTree();
  runEngine(request);
  FileTree after = sandbox.outsideTree();
  after.at("archive.zip") = before.at("archive.zip");
  EXPECT_THAT(changes(before, after), IsEmpty());
  EXPECT_THAT(sandbox.temporaries(), IsEmpty());
  expectOnlyWholeEntries(sandbox.destinationTree(), entries);
}

TEST(DuringTheCall, ArchiveOverwrittenInPlace) {
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  const fs::path archive = request.archive;
  request.answers.service = [archive](const std::string &, uint64_t, size_t index) {
    if (index == 1)
      std::ofstream(archive, std::ios::binary | std::ios::in | std::ios::out) << noise(300000, 8);
    return 0;
  };
  const std::vector<EntrySpec> entries = fiveEntries();
  sandbox.writeArchive(buildZip(entries));
  const RunOutcome outcome = runEngine(request);
  // The entries from the second on are read after their headers became noise.
  EXPECT_RESULT(outcome.result, UZ_BAD_DATA);
  EXPECT_THAT(sandbox.temporaries(), IsEmpty());
  const FileTree extracted = sandbox.destinationTree();
  for (size_t i = 1; i < entries.size(); ++i)
    EXPECT_EQ(nodeAt(extracted, entries[i].name), nullptr) << entries[i].name;
  // The first entry may be read on a worker before or after the change, so
  // it is whole or absent.
  expectOnlyWholeEntries(extracted, entries);
}

TEST(DuringTheCall, ArchiveRemoved) {
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  const fs::path archive = request.archive;
  request.answers.service = [archive](const std::string &, uint64_t, size_t index) {
    if (index == 1) fs::remove(archive);
    return 0;
  };
  const std::vector<EntrySpec> entries = fiveEntries();
  sandbox.writeArchive(buildZip(entries));
  const RunOutcome outcome = runEngine(request);
  // The archive stays open, so removing its name takes nothing away.
  EXPECT_RESULT(outcome.result, UZ_OK);
  EXPECT_THAT(sandbox.temporaries(), IsEmpty());
  const FileTree extracted = sandbox.destinationTree();
  EXPECT_EQ(extracted.size(), entries.size());
  for (const EntrySpec &entry : entries) EXPECT_EQ(fileAt(extracted, entry.name), entry.content);
}

}  // namespace
}  // namespace ziptest
