// Archives at the ends of the scale: none, one comment only, and 100,000 entries.
#include <cstdio>
#include <optional>

#include "EngineExpect.h"
#include "ZipBuilder.h"

namespace ziptest {
namespace {

using ::testing::IsEmpty;

// The vector's type is spelled out because buildZip also takes an ArchiveSpec, and a bare pair of
// braces would not say which is meant.
TEST(EmptyArchive, ExtractsNothingAndSucceeds) {
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, buildZip(std::vector<EntrySpec>{}));
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  EXPECT_THAT(run.extracted, IsEmpty());
  EXPECT_EQ(run.outcome.summary.EntryCount, 0u);
}

TEST(EmptyArchive, WithCommentOnly) {
  ArchiveSpec archive;
  archive.comment = "nothing but a comment";
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, buildZip(archive));
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  EXPECT_THAT(run.extracted, IsEmpty());
  EXPECT_EQ(run.outcome.summary.CommentLength, archive.comment.size());
}

// Well above 65,535, the largest count that fits in 16 bits.
constexpr size_t kManyEntries = 100000;

// Zero padding gives the names one length: 12345 becomes "d045/f012345.txt", 16 characters, so 32
// bytes hold it with room to spare. The folder part with its slash is 5 characters, which the
// folder test below relies on when it cuts names.
std::string entryName(size_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "d%03zu/f%06zu.txt", i % 100, i);
  return name;
}

// More entries than the end record's 16-bit count holds: a ZIP64 end record.
// The engine reads them a window at a time; `first` comes before them.
std::string manyEntries(std::optional<EntrySpec> first = std::nullopt) {
  ArchiveSpec archive;
  archive.entries.reserve(kManyEntries + 1);
  if (first) archive.entries.push_back(std::move(*first));
  // Each file holds its own name, so a reader can tell from the tree alone whether bytes ended up
  // under the wrong path.
  for (size_t i = 0; i < kManyEntries; ++i)
    archive.entries.push_back(fileEntry(entryName(i), entryName(i)));
  return buildZip(archive);
}

TEST(ManyEntries, AllAreExtracted) {
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, manyEntries());
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  EXPECT_EQ(run.outcome.summary.EntryCount, kManyEntries);
  // Mismatches are counted rather than expected one by one, so a broken engine gives one failure
  // and not 100,000. The folders d000 to d099 are in the tree too and are passed over.
  size_t files = 0, wrong = 0;
  for (const auto &[path, node] : run.extracted) {
    if (node.type != NodeType::File) continue;
    ++files;
    wrong += node.content == path ? 0 : 1;
  }
  EXPECT_EQ(files, kManyEntries);
  EXPECT_EQ(wrong, 0u);
}

// The folder's time is set once every file is written, long after the
// window that held its entry was read.
TEST(ManyEntries, AFolderEntryBeforeThemGetsItsTimeAndMode) {
  constexpr int64_t kFolderTime = 1500000000;
  // "d000/" with its slash, as a folder entry is named; the tree is searched for "d000" without
  // it.
  EntrySpec folder = folderEntry(entryName(0).substr(0, 5));
  // The high 16 bits hold the Unix mode, a folder (040000) with 0750; 0x10 is the DOS folder
  // attribute.
  folder.externalAttributes = (040750u << 16) | 0x10;
  addExtra(folder, extendedTimestampExtra(kFolderTime));
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.options.RestorePermissions = 1;
  const CheckedRun run = extractChecked(sandbox, manyEntries(folder), request);
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  const auto found = run.extracted.find(entryName(0).substr(0, 4));
  ASSERT_NE(found, run.extracted.end());
  EXPECT_EQ(found->second.type, NodeType::Folder);
  EXPECT_EQ(found->second.modifiedNs / 1000000000, kFolderTime);
  EXPECT_EQ(found->second.mode & 0777, 0750u);
  EXPECT_EQ(run.extracted.count(entryName(kManyEntries - 1)), 1u);
}

TEST(ManyEntries, AreAllListed) {
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.options.ListOnly = 1;
  const CheckedRun run = extractChecked(sandbox, manyEntries(), request);
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  EXPECT_THAT(run.extracted, IsEmpty());
  const auto listed = run.outcome.callsOf(CallKind::Message);
  // Fatal on a mismatch, because front() and back() below are undefined on an empty list.
  ASSERT_EQ(listed.size(), kManyEntries);
  EXPECT_EQ(listed.front().listing.entryName, entryName(0));
  EXPECT_EQ(listed.back().listing.entryName, entryName(kManyEntries - 1));
}

}  // namespace
}  // namespace ziptest
