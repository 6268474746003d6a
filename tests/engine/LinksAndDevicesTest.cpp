// Symbolic links, special files, overlapping and duplicate entries, and names
// the platform cannot hold.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "EngineExpect.h"
#include "ZipBuilder.h"

namespace fs = std::filesystem;

namespace ziptest {
namespace {

using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Values;

struct LinkRow {
  const char *label;
  std::vector<EntrySpec> entries;
  int32_t expected;                                        // the result code
  std::vector<std::pair<std::string, std::string>> links;  // must exist with this target
  std::vector<std::pair<std::string, std::string>> files;  // must exist with this content
  std::vector<std::string> absent;                         // must not exist
  std::function<void(const Sandbox &)> prepare;            // what is in the destination before
};
PRINT_ROW_BY_LABEL(LinkRow)

EntrySpec file(const std::string &name) {
  return fileEntry(name, "content of " + name);
}

std::vector<LinkRow> linkRows() {
  return {
      {"ToSibling",
       {file("target.txt"), symlinkEntry("link", "target.txt")},
       UZ_OK,
       {{"link", "target.txt"}},
       {{"target.txt", "content of target.txt"}},
       {},
       {}},
      {"UpButInside",
       {file("target.txt"), symlinkEntry("sub/link", "../target.txt")},
       UZ_OK,
       {{"sub/link", "../target.txt"}},
       {},
       {},
       {}},
      {"ToFolder",
       {folderEntry("dir/"), symlinkEntry("dirlink", "dir")},
       UZ_OK,
       {{"dirlink", "dir"}},
       {},
       {},
       {}},
      {"DotsInsideTarget",
       {file("a/target.txt"), folderEntry("a/c/"), symlinkEntry("a/b/link", "../c/../target.txt")},
       UZ_OK,
       {{"a/b/link", "../c/../target.txt"}},
       {},
       {},
       {}},
      {"ChainInside",
       {file("t.txt"), symlinkEntry("l1", "l2"), symlinkEntry("l2", "l3"),
        symlinkEntry("l3", "t.txt")},
       UZ_OK,
       {{"l1", "l2"}, {"l2", "l3"}, {"l3", "t.txt"}},
       {},
       {},
       {}},
      {"Escaping",
       {symlinkEntry("link", "../outside.txt"), file("after.txt")},
       UZ_UNSAFE_ENTRY,
       {},
       {{"after.txt", "content of after.txt"}},
       {"link"},
       {}},
      {"EscapingFromDeepFolder",
       {symlinkEntry("a/b/link", "../../../x"), file("after.txt")},
       UZ_UNSAFE_ENTRY,
       {},
       {{"after.txt", "content of after.txt"}},
       {"a/b/link"},
       {}},
      {"EscapingAfterDescending",
       {symlinkEntry("link", "a/b/../../../x")},
       UZ_UNSAFE_ENTRY,
       {},
       {},
       {"link"},
       {}},
      {"Absolute",
       {symlinkEntry("link", "/etc/passwd"), file("after.txt")},
       UZ_UNSAFE_ENTRY,
       {},
       {{"after.txt", "content of after.txt"}},
       {"link"},
       {}},
      {"AbsoluteIntoSandbox",
       {symlinkEntry("link", "/tmp")},
       UZ_UNSAFE_ENTRY,
       {},
       {},
       {"link"},
       {}},
      // "up2" stays inside when read as text, but "up" is itself a link to the top.
      {"ChainEscapingThroughLink",
       {symlinkEntry("d/up", ".."), symlinkEntry("d/up2", "up/.."), file("d/up2/x.txt")},
       UZ_UNSAFE_ENTRY,
       {},
       {},
       {},
       {}},
      {"ChainToEscapingLink",
       {symlinkEntry("a", "b"), symlinkEntry("b", "../escape"), file("a/file.txt")},
       UZ_UNSAFE_ENTRY,
       {},
       {},
       {"b"},
       {}},
      {"FileThroughLinkMadeByArchive",
       {folderEntry("sub/"), symlinkEntry("lnk", "sub"), file("lnk/file.txt")},
       UZ_UNSAFE_ENTRY,
       {{"lnk", "sub"}},
       {},
       {"sub/file.txt"},
       {}},
      {"FileThroughEscapingLink",
       {symlinkEntry("lnk", "../../outside"), file("lnk/file.txt")},
       UZ_UNSAFE_ENTRY,
       {},
       {},
       {},
       {}},
      {"LinkReplacingEarlierFolder",
       {folderEntry("d/"), symlinkEntry("d", "../../outside"), file("d/file.txt")},
       UZ_WRITE_ERROR,
       {},
       {},
       {},
       {}},
      {"LinkReplacingEarlierFolderInside",
       {folderEntry("d/"), folderEntry("e/"), symlinkEntry("d", "e"), file("d/f.txt")},
       UZ_WRITE_ERROR,
       {},
       {},
       {"e/f.txt"},
       {}},
      {"LinkReplacingEarlierFile",
       {file("f.txt"), symlinkEntry("f.txt", "../../outside/canary.txt")},
       UZ_UNSAFE_ENTRY,
       {},
       {{"f.txt", "content of f.txt"}},
       {},
       {}},
      {"LinkToItselfThenFileThroughIt",
       {symlinkEntry("self", "self"), file("self/x.txt")},
       UZ_UNSAFE_ENTRY,
       {},
       {},
       {},
       {}},
      {"LoopThenFileThroughIt",
       {symlinkEntry("a", "b"), symlinkEntry("b", "a"), file("a/x.txt")},
       UZ_UNSAFE_ENTRY,
       {},
       {},
       {},
       {}},
      {"FileThroughExistingLinkToOutside",
       {file("pre/file.txt"), file("after.txt")},
       UZ_UNSAFE_ENTRY,
       {},
       {{"after.txt", "content of after.txt"}},
       {},
       [](const Sandbox &sandbox) {
         fs::create_directory_symlink(sandbox.outside(), sandbox.destination() / "pre");
       }},
      {"FileThroughExistingRelativeLink",
       {file("pre/file.txt")},
       UZ_UNSAFE_ENTRY,
       {},
       {},
       {},
       [](const Sandbox &sandbox) {
         fs::create_directory_symlink("../../../../outside", sandbox.destination() / "pre");
       }},
      {"FileThroughExistingLinkInside",
       {file("pre/file.txt")},
       UZ_UNSAFE_ENTRY,
       {},
       {},
       {"real/file.txt"},
       [](const Sandbox &sandbox) {
         fs::create_directory(sandbox.destination() / "real");
         fs::create_directory_symlink("real", sandbox.destination() / "pre");
       }},
      {"FileOntoExistingLinkToOutside",
       {file("victim.txt")},
       UZ_UNSAFE_ENTRY,
       {},
       {},
       {},
       [](const Sandbox &sandbox) {
         fs::create_symlink(sandbox.outside() / "canary.txt", sandbox.destination() / "victim.txt");
       }},
  };
}

class Links : public ::testing::TestWithParam<LinkRow> {};

TEST_P(Links, StayInsideTheDestination) {
  const LinkRow &row = GetParam();
  Sandbox sandbox;
  if (row.prepare) row.prepare(sandbox);
  const CheckedRun run = extractChecked(sandbox, buildZip(row.entries));
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, row.expected);
  for (const auto &[path, target] : row.links)
    EXPECT_EQ(linkAt(run.extracted, path), target) << path;
  for (const auto &[path, content] : row.files)
    EXPECT_EQ(fileAt(run.extracted, path), content) << path;
  for (const std::string &path : row.absent)
    EXPECT_EQ(nodeAt(run.extracted, path), nullptr) << path;
  // Whatever was refused, no link on disk may point outside.
  const std::string inside = fs::canonical(sandbox.destination()).string();
  for (const auto &[path, node] : run.extracted) {
    if (node.type != NodeType::Link || row.prepare)
      continue;  // prepared links point outside on purpose
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(sandbox.destination() / path, error);
    if (error) continue;  // a loop leads nowhere
    EXPECT_EQ(resolved.string().rfind(inside, 0), 0u)
        << path << " -> " << node.target << " leads outside";
  }
}

INSTANTIATE_TEST_SUITE_P(Links, Links, ::testing::ValuesIn(linkRows()),
                         [](const auto &testRow) { return std::string(testRow.param.label); });

// ---- Special files ----

// A FIFO entry is what `zip` records for data read from a pipe: its bytes land
// in a regular file. Devices and sockets are refused. Neither is ever made as
// such.
struct SpecialRow {
  const char *label;
  uint32_t mode;
  bool writtenAsRegularFile;
};
PRINT_ROW_BY_LABEL(SpecialRow)

class SpecialFile : public ::testing::TestWithParam<SpecialRow> {};

TEST_P(SpecialFile, IsNeverCreated) {
  const std::string data = "bytes from a pipe";
  Sandbox sandbox;
  const CheckedRun run = extractChecked(
      sandbox, buildZip({fileEntry("ok.txt", "ok"), unixEntry("special", data, GetParam().mode),
                         fileEntry("z.txt", "z")}));
  expectHarmless(run);
  const Node *special = nodeAt(run.extracted, "special");
  if (GetParam().writtenAsRegularFile) {
    EXPECT_RESULT(run.outcome.result, UZ_OK);
    EXPECT_EQ(fileAt(run.extracted, "special"), data);
  } else {
    EXPECT_RESULT(run.outcome.result, UZ_UNSAFE_ENTRY);
    EXPECT_EQ(special, nullptr) << "created as a " << nodeTypeName(special->type) << " with mode 0"
                                << std::oct << special->mode;
  }
  EXPECT_EQ(fileAt(run.extracted, "ok.txt"), "ok");
  EXPECT_EQ(fileAt(run.extracted, "z.txt"), "z");
  EXPECT_THAT(run.outcome.linesMentioning("special"), Not(IsEmpty()));
}

INSTANTIATE_TEST_SUITE_P(Specials, SpecialFile,
                         Values(SpecialRow{"Fifo", 0010644, true},
                                SpecialRow{"CharacterDevice", 0020644, false},
                                SpecialRow{"BlockDevice", 0060644, false},
                                SpecialRow{"Socket", 0140644, false}),
                         [](const auto &testRow) { return std::string(testRow.param.label); });

// ---- Entries sharing data ----

TEST(Overlap, TwoRecordsSharingOneLocalHeaderAreRefused) {
  const std::string content = sampleText(20000, 3);
  EntrySpec first = fileEntry("first.txt", content, kDeflated);
  EntrySpec second = fileEntry("second.txt", content, kDeflated);
  second.localOffset = 0;
  Sandbox sandbox;
  const CheckedRun run =
      extractChecked(sandbox, buildZip({first, second, fileEntry("plain.txt", "p")}));
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, UZ_UNSAFE_ENTRY);
  // Every record of the shared data is refused; the entry beside them lands.
  EXPECT_EQ(nodeAt(run.extracted, "first.txt"), nullptr);
  EXPECT_EQ(nodeAt(run.extracted, "second.txt"), nullptr);
  EXPECT_EQ(fileAt(run.extracted, "plain.txt"), "p");
}

// The "better zip bomb" shape: the outer entry's data holds the inner entry's
// whole local record, and the inner central record points into it.
TEST(Overlap, EntryInsideAnotherEntrysDataIsRefused) {
  EntrySpec inner = fileEntry("inner.txt", sampleText(30000, 4), kDeflated);
  const std::string innerRecord = localRecord(inner);
  EntrySpec outer = fileEntry("outer.bin", innerRecord);
  inner.localOffset = localHeaderSize(outer);
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, buildZip({outer, inner}));
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, UZ_UNSAFE_ENTRY);
  EXPECT_THAT(run.extracted, IsEmpty()) << "an entry of overlapping data was written";
}

TEST(Overlap, ManyRecordsOnOneKernelAreRefused) {
  const std::string kernel(4 << 20, 'a');
  ArchiveSpec archive;
  archive.entries.push_back(fileEntry("k0", kernel, kDeflated));
  for (int i = 1; i < 20; ++i) {
    // Appended rather than concatenated: GCC 12 warns about a prepended
    // literal (-Wrestrict, a false positive) in release builds.
    std::string name = std::to_string(i);
    name.insert(0, 1, 'k');
    EntrySpec copy = fileEntry(name, kernel, kDeflated);
    copy.localOffset = 0;
    archive.entries.push_back(copy);
  }
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, buildZip(archive));
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, UZ_UNSAFE_ENTRY);
  EXPECT_THAT(run.extracted, IsEmpty()) << "records sharing one kernel were written";
}

// ---- Duplicate and near-duplicate names ----

TEST(Duplicates, SameNameTwiceLeavesOneWholeFile) {
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, buildZip({fileEntry("same.txt", "first version\n"),
                                                           fileEntry("same.txt", "second\n")}));
  expectHarmless(run);
  // The second entry finds the first one's file and, asked, replaces it.
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  ASSERT_EQ(run.outcome.callsOf(CallKind::Replace).size(), 1u);
  EXPECT_EQ(run.outcome.callsOf(CallKind::Replace)[0].text, "same.txt");
  ASSERT_EQ(run.extracted.size(), 1u);
  EXPECT_EQ(fileAt(run.extracted, "same.txt"), "second\n");
}

TEST(Duplicates, NamesDifferingOnlyInCaseBothLand) {
  Sandbox sandbox;
  const CheckedRun run = extractChecked(
      sandbox, buildZip({fileEntry("Readme.txt", "mixed"), fileEntry("README.TXT", "upper")}));
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  EXPECT_EQ(fileAt(run.extracted, "Readme.txt"), "mixed");
  EXPECT_EQ(fileAt(run.extracted, "README.TXT"), "upper");
}

TEST(Duplicates, FileAfterFolderOfTheSameName) {
  Sandbox sandbox;
  const CheckedRun run =
      extractChecked(sandbox, buildZip({folderEntry("x/"), fileEntry("x/in.txt", "in"),
                                        fileEntry("x", "file"), file("after.txt")}));
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, UZ_WRITE_ERROR);
  EXPECT_EQ(fileAt(run.extracted, "x/in.txt"), "in");
  EXPECT_EQ(fileAt(run.extracted, "after.txt"), "content of after.txt");
}

TEST(Duplicates, FolderAfterFileOfTheSameName) {
  Sandbox sandbox;
  const CheckedRun run =
      extractChecked(sandbox, buildZip({fileEntry("y", "file"), folderEntry("y/"),
                                        fileEntry("y/z.txt", "z"), file("after.txt")}));
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, UZ_WRITE_ERROR);
  EXPECT_EQ(fileAt(run.extracted, "y"), "file");
  EXPECT_EQ(fileAt(run.extracted, "after.txt"), "content of after.txt");
}

// ---- Names the platform cannot hold ----

struct HugeNameRow {
  const char *label;
  std::string name;
};
PRINT_ROW_BY_LABEL(HugeNameRow)

std::string manyFolders(size_t count, size_t length) {
  std::string name;
  for (size_t i = 0; i < count; ++i)
    name += std::string(length, static_cast<char>('a' + i % 26)) + "/";
  return name + "leaf.txt";
}

class UnholdableName : public ::testing::TestWithParam<HugeNameRow> {};

// Refused or mapped, and reported; never a crash, and the other entries land.
TEST_P(UnholdableName, IsRefusedOrMapped) {
  const std::string content = "held content\n";
  Sandbox sandbox;
  const CheckedRun run = extractChecked(
      sandbox, buildZip({fileEntry("ok.txt", "ok"), fileEntry(GetParam().name, content),
                         fileEntry("z.txt", "z")}));
  expectHarmless(run);
  EXPECT_EQ(fileAt(run.extracted, "ok.txt"), "ok");
  EXPECT_EQ(fileAt(run.extracted, "z.txt"), "z");
  if (run.outcome.result == UZ_OK) {
    size_t holding = 0;
    for (const auto &[path, node] : run.extracted) holding += node.content == content ? 1 : 0;
    EXPECT_EQ(holding, 1u) << "UZ_OK but the entry is nowhere";
  } else {
    EXPECT_RESULT(run.outcome.result, UZ_UNSAFE_ENTRY);
    EXPECT_THAT(run.outcome.lines(), Not(IsEmpty()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnholdableName,
    Values(HugeNameRow{"ComponentOver255Bytes", std::string(300, 'n') + ".txt"},
           HugeNameRow{"PathOver4096Bytes", manyFolders(25, 200)},
           HugeNameRow{"Name65535Bytes", manyFolders(300, 255).substr(0, 65535)},
           HugeNameRow{"EmbeddedNul", std::string("good\0evil.txt", 13)},
           HugeNameRow{"DeepFoldersOver4096Bytes", manyFolders(410, 9)}),
    [](const auto &testRow) { return std::string(testRow.param.label); });

}  // namespace
}  // namespace ziptest
