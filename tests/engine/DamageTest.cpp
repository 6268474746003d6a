// Damaged input loses nothing: bad CRCs, sizes that lie, truncation, input
// that is no zip at all, broken central directories and single bit flips.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "EngineExpect.h"
#include "Processes.h"
#include "ZipBuilder.h"

namespace fs = std::filesystem;

namespace ziptest {
namespace {

using ::testing::Combine;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Values;

const uint16_t kDecodedMethods[] = {kStored, kDeflated, kBzip2, kLzma, kXz, kZstd};

// ---- Bad CRC ----

// The victim's size: decoded in memory, or streamed (beyond 8 MiB), which
// with threads to spare writes on a thread of its own and checks the CRC there.
constexpr size_t kSmallVictim = 100000;
constexpr size_t kStreamedVictim = 9u << 20;

class BadCrc : public ::testing::TestWithParam<std::tuple<uint16_t, bool, bool, size_t>> {};

TEST_P(BadCrc, LeavesNoFileAndKeepsAnExistingOne) {
  const auto [method, inDescriptor, existing, size] = GetParam();
  EntrySpec victim = fileEntry("victim.txt", sampleText(size, 6), method);
  victim.crc = crc32Of(victim.content) ^ 0x00800000u;
  victim.dataDescriptor = inDescriptor;
  Sandbox sandbox;
  Node before;
  if (existing) {
    { std::ofstream(sandbox.destination() / "victim.txt") << "the file the user had\n"; }
    before = readTree(sandbox.destination()).at("victim.txt");
  }
  const CheckedRun run = extractChecked(
      sandbox, buildZip({fileEntry("first.txt", "1"), victim, fileEntry("last.txt", "2")}));

  EXPECT_RESULT(run.outcome.result, UZ_BAD_DATA);
  expectHarmless(run);
  EXPECT_EQ(fileAt(run.extracted, "first.txt"), "1");
  EXPECT_EQ(fileAt(run.extracted, "last.txt"), "2");
  EXPECT_THAT(run.outcome.linesMentioning("victim.txt"), Not(IsEmpty()));
  const Node *after = nodeAt(run.extracted, "victim.txt");
  if (!existing) {
    EXPECT_EQ(after, nullptr) << "a file with bad data was left";
    return;
  }
  ASSERT_NE(after, nullptr) << "the existing file was removed";
  EXPECT_EQ(after->content, before.content);
  EXPECT_EQ(after->inode, before.inode);
  EXPECT_EQ(after->modifiedNs, before.modifiedNs);
  EXPECT_EQ(after->mode, before.mode);
}

std::string badCrcName(const ::testing::TestParamInfo<BadCrc::ParamType> &testRow) {
  return std::string(methodName(std::get<0>(testRow.param))) +
         (std::get<1>(testRow.param) ? "_InDescriptor" : "_InHeader") +
         (std::get<2>(testRow.param) ? "_OverExistingFile" : "_Fresh");
}

INSTANTIATE_TEST_SUITE_P(Crc, BadCrc,
                         Combine(::testing::ValuesIn(kDecodedMethods), ::testing::Bool(),
                                 ::testing::Bool(), Values(kSmallVictim)),
                         badCrcName);
INSTANTIATE_TEST_SUITE_P(CrcStreamed, BadCrc,
                         Combine(Values(kDeflated, kZstd), Values(false), ::testing::Bool(),
                                 Values(kStreamedVictim)),
                         badCrcName);

// ---- Sizes that lie ----

enum class Lie { SizeSmaller, SizeLarger, SizeZero, CompressedSizeSmaller };

const char *lieName(Lie lie) {
  switch (lie) {
    case Lie::SizeSmaller:
      return "DeclaredSizeSmaller";
    case Lie::SizeLarger:
      return "DeclaredSizeLarger";
    case Lie::SizeZero:
      return "DeclaredSizeZero";
    case Lie::CompressedSizeSmaller:
      return "CompressedSizeSmaller";
  }
  return "?";
}

constexpr size_t kDeclaredSmall = 1000;
constexpr off_t kFileSizeLimit = 1 << 20;

EntrySpec lyingEntry(uint16_t method, Lie lie) {
  EntrySpec entry = fileEntry("liar.txt", "", method);
  switch (lie) {
    case Lie::SizeSmaller:
      // 4 MiB of data behind a header that says 1000 bytes, with the CRC of
      // those first 1000 bytes: only the size check can catch it.
      entry.content = sampleText(4u << 20, 2);
      entry.size = kDeclaredSmall;
      entry.crc = crc32Of(entry.content.substr(0, kDeclaredSmall));
      break;
    case Lie::SizeLarger:
      entry.content = sampleText(kDeclaredSmall, 2);
      entry.size = 5 * kDeclaredSmall;
      break;
    case Lie::SizeZero:
      entry.content = sampleText(100000, 2);
      entry.size = 0;
      entry.crc = 0;
      break;
    case Lie::CompressedSizeSmaller:
      entry.content = sampleText(200000, 2);
      entry.compressedSize = compress(method, entry.content).size() / 2;
      break;
  }
  return entry;
}

class LyingSize : public ::testing::TestWithParam<std::tuple<uint16_t, Lie>> {};

// Run in a child with a file-size limit: an engine that writes past the
// declared size hits the limit and reports a write error instead.
TEST_P(LyingSize, StopsAtTheDeclaredSizeAndFails) {
  const auto [method, lie] = GetParam();
  Sandbox sandbox;
  sandbox.writeArchive(
      buildZip({fileEntry("first.txt", "1"), lyingEntry(method, lie), fileEntry("last.txt", "2")}));
  const FileTree before = sandbox.outsideTree();
  const RunRequest request = sandbox.request();
  ChildLimits limits;
  limits.maxFileSize = kFileSizeLimit;
  EXPECT_RESULT(runEngineInChild(request, limits), UZ_BAD_DATA);
  const FileTree extracted = sandbox.destinationTree();
  EXPECT_EQ(nodeAt(extracted, "liar.txt"), nullptr) << "the lying entry left a file";
  EXPECT_EQ(fileAt(extracted, "first.txt"), "1");
  EXPECT_EQ(fileAt(extracted, "last.txt"), "2");
  EXPECT_THAT(changes(before, sandbox.outsideTree()), IsEmpty());
  EXPECT_THAT(sandbox.temporaries(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, LyingSize,
                         Combine(::testing::ValuesIn(kDecodedMethods),
                                 Values(Lie::SizeSmaller, Lie::SizeLarger, Lie::SizeZero,
                                        Lie::CompressedSizeSmaller)),
                         [](const auto &testRow) {
                           return std::string(methodName(std::get<0>(testRow.param))) + "_" +
                                  lieName(std::get<1>(testRow.param));
                         });

TEST(LyingSize, KeepsAnExistingFileIntact) {
  Sandbox sandbox;
  { std::ofstream(sandbox.destination() / "liar.txt") << "precious\n"; }
  const CheckedRun run =
      extractChecked(sandbox, buildZip({lyingEntry(kDeflated, Lie::SizeSmaller)}));
  EXPECT_RESULT(run.outcome.result, UZ_BAD_DATA);
  expectHarmless(run);
  EXPECT_EQ(fileAt(run.extracted, "liar.txt"), "precious\n");
}

// ---- Truncation ----

// A realistic archive: several methods, a folder, a data descriptor and a comment.
std::vector<EntrySpec> realEntries() {
  std::vector<EntrySpec> entries = {
      folderEntry("docs/"), fileEntry("docs/a.txt", sampleText(30000, 1), kDeflated),
      fileEntry("b.bin", noise(5000, 2)), fileEntry("c.txt", sampleText(20000, 3), kBzip2),
      fileEntry("d.txt", sampleText(10000, 4), kDeflated)};
  entries[4].dataDescriptor = true;
  return entries;
}

std::string realArchive() {
  return buildZip(realEntries());
}

struct CutRow {
  std::string label;
  size_t keep;  // bytes kept from the start
};
PRINT_ROW_BY_LABEL(CutRow)

std::vector<CutRow> cutRows() {
  const size_t length = realArchive().size();
  std::vector<CutRow> rows{{"Nothing", 0}};
  for (size_t k = 1; k < 16; ++k)
    rows.push_back({"Sixteenths" + std::to_string(k), length * k / 16});
  for (size_t k = 1; k <= 22; ++k)
    rows.push_back({"EndRecordLess" + std::to_string(k), length - k});
  return rows;
}

class Truncated : public ::testing::TestWithParam<CutRow> {};

// A cut archive is damaged: the entries that lie whole before the cut come
// back intact, nothing else is made; a cut before the first whole entry
// leaves nothing to recover, and the file is not a zip archive.
TEST_P(Truncated, GivesBackOnlyWholeEntries) {
  const std::string whole = realArchive();
  const size_t firstRecord = localRecord(folderEntry("docs/")).size();
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, whole.substr(0, GetParam().keep));
  EXPECT_RESULT(run.outcome.result,
                GetParam().keep < firstRecord ? UZ_BAD_ARCHIVE : UZ_DAMAGED_ARCHIVE);
  expectHarmless(run);
  std::map<std::string, std::string> originals;
  for (const EntrySpec &entry : realEntries()) originals[entry.name] = entry.content;
  for (const auto &[path, node] : run.extracted)
    if (node.type == NodeType::File) {
      EXPECT_EQ(node.content, originals[path]) << path << " is not whole";
    }
}

INSTANTIATE_TEST_SUITE_P(Truncation, Truncated, ::testing::ValuesIn(cutRows()),
                         [](const auto &testRow) { return testRow.param.label; });

// ---- Not a zip at all ----

struct NotZipRow {
  const char *label;
  std::string bytes;
};
PRINT_ROW_BY_LABEL(NotZipRow)

class NotAZip : public ::testing::TestWithParam<NotZipRow> {};

TEST_P(NotAZip, IsABadArchiveAndWritesNothing) {
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, GetParam().bytes);
  EXPECT_RESULT(run.outcome.result, UZ_BAD_ARCHIVE);
  expectHarmless(run);
  EXPECT_THAT(run.extracted, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Input, NotAZip,
    Values(NotZipRow{"EmptyFile", ""},
           NotZipRow{"Text", "This is a plain text file, not an archive.\n"},
           NotZipRow{"Noise", noise(4096, 11)}, NotZipRow{"Zeros", std::string(4096, '\0')},
           NotZipRow{"PngHeader", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
           NotZipRow{"GzipStream",
                     std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10) + compress(kDeflated, "hi")},
           // A whole local record is a damaged archive to recover; one cut
           // inside its data leaves nothing.
           NotZipRow{"LocalHeaderWithoutItsData",
                     localRecord(fileEntry("a.txt", "abc")).substr(0, 30 + 5 + 1)},
           NotZipRow{"EndSignatureAndGarbage", std::string("PK\x05\x06", 4) + noise(18, 3)},
           NotZipRow{"EndRecordPointingNowhere",
                     std::string("PK\x05\x06\0\0\0\0\x01\0\x01\0\x2e\0\0\0\xff\xff\0\0\0\0", 22)}),
    [](const auto &testRow) { return std::string(testRow.param.label); });

// ---- Broken central directory ----

struct CentralRow {
  const char *label;
  std::function<std::string()> make;
  int32_t result;
  std::vector<std::string> landed;  // the entries extracted whole; nothing else lands
};
PRINT_ROW_BY_LABEL(CentralRow)

std::string twoEntries(std::function<void(ArchiveSpec &)> change) {
  ArchiveSpec archive;
  archive.entries = {fileEntry("a.txt", sampleText(3000, 1), kDeflated),
                     fileEntry("b.txt", "bee\n")};
  change(archive);
  return buildZip(archive);
}

// Rewrites the end record's central-directory offset.
std::string withCentralOffset(std::string zip, uint32_t offset) {
  const size_t end = zip.size() - 22;
  for (int i = 0; i < 4; ++i) zip[end + 16 + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
  return zip;
}

std::vector<CentralRow> centralRows() {
  return {
      {"LocalOffsetPastEnd",
       [] { return twoEntries([](ArchiveSpec &a) { a.entries[1].localOffset = 1u << 30; }); },
       UZ_BAD_DATA,
       {"a.txt"}},
      // Both records then claim the bytes of a.txt.
      {"LocalOffsetIntoData",
       [] { return twoEntries([](ArchiveSpec &a) { a.entries[1].localOffset = 100; }); },
       UZ_UNSAFE_ENTRY,
       {}},
      // No directory where the end record points: the entries come from their local headers.
      {"CentralOffsetPastEnd",
       [] { return withCentralOffset(twoEntries([](ArchiveSpec &) {}), 1u << 30); },
       UZ_DAMAGED_ARCHIVE,
       {"a.txt", "b.txt"}},
      // The directory is found after where the end record says, which reads as
      // bytes in front of the archive: the local offsets then point past its data.
      {"CentralOffsetAtZero",
       [] { return withCentralOffset(twoEntries([](ArchiveSpec &) {}), 0); },
       UZ_BAD_DATA,
       {}},
      {"CountTooHigh",
       [] { return twoEntries([](ArchiveSpec &a) { a.declaredEntryCount = 50; }); },
       UZ_DAMAGED_ARCHIVE,
       {"a.txt", "b.txt"}},
      {"CountTooLow",
       [] { return twoEntries([](ArchiveSpec &a) { a.declaredEntryCount = 1; }); },
       UZ_DAMAGED_ARCHIVE,
       {"a.txt", "b.txt"}},
      {"CountZero",
       [] { return twoEntries([](ArchiveSpec &a) { a.declaredEntryCount = 0; }); },
       UZ_DAMAGED_ARCHIVE,
       {"a.txt", "b.txt"}},
  };
}

class BrokenCentralDirectory : public ::testing::TestWithParam<CentralRow> {};

TEST_P(BrokenCentralDirectory, GivesItsResultAndOnlyWholeEntries) {
  const CentralRow &row = GetParam();
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, row.make());
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, row.result);
  const std::map<std::string, std::string> contents = {{"a.txt", sampleText(3000, 1)},
                                                       {"b.txt", "bee\n"}};
  EXPECT_EQ(run.extracted.size(), row.landed.size());
  for (const std::string &name : row.landed)
    EXPECT_EQ(fileAt(run.extracted, name), contents.at(name));
}

INSTANTIATE_TEST_SUITE_P(Central, BrokenCentralDirectory, ::testing::ValuesIn(centralRows()),
                         [](const auto &testRow) { return std::string(testRow.param.label); });

// ---- Single bit flips ----

std::string flipArchive() {
  return buildZip({fileEntry("a.txt", "forty bytes of stored text, give or take"),
                   folderEntry("b/"), fileEntry("b/c.txt", sampleText(300, 9), kDeflated)});
}

constexpr int kFlipShards = 4;

class BitFlips : public ::testing::TestWithParam<int> {};

// Whatever a flipped bit does, the call ends, leaves no temporary file, writes
// nothing outside and never writes content that is not an entry's.
TEST_P(BitFlips, NeverCrashNorLeaveDamage) {
  const std::string original = flipArchive();
  const std::set<std::string> contents = {"forty bytes of stored text, give or take",
                                          sampleText(300, 9)};
  Sandbox sandbox;
  std::vector<std::string> problems;
  const size_t bytes = original.size();
  for (size_t byte = bytes * GetParam() / kFlipShards;
       byte < bytes * (GetParam() + 1) / kFlipShards; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string flipped = original;
      flipped[byte] = static_cast<char>(flipped[byte] ^ (1 << bit));
      sandbox.writeArchive(flipped);
      const FileTree outside = sandbox.outsideTree();
      const RunOutcome outcome = runEngine(sandbox.request());
      const std::string where =
          "byte " + std::to_string(byte) + " bit " + std::to_string(bit) + ": ";
      if (outcome.result < UZ_OK ||
          (outcome.result > UZ_BAD_ARGUMENTS && outcome.result != UZ_DAMAGED_ARCHIVE))
        problems.push_back(where + "result " + std::to_string(outcome.result));
      for (const std::string &change : changes(outside, sandbox.outsideTree()))
        problems.push_back(where + change);
      for (const std::string &temporary : sandbox.temporaries())
        problems.push_back(where + "left " + temporary);
      for (const auto &[path, node] : sandbox.destinationTree())
        if (node.type == NodeType::File && !contents.count(node.content))
          problems.push_back(where + "wrote content that is no entry's: " + path + " (" +
                             resultName(outcome.result) + ")");
      sandbox.clearDestination();
    }
  }
  EXPECT_THAT(problems, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Flips, BitFlips, ::testing::Range(0, kFlipShards),
                         [](const auto &testRow) {
                           return "Quarter" + std::to_string(testRow.param + 1);
                         });

}  // namespace
}  // namespace ziptest
