// Every compression method and record layout the engine reads, checked by
// extracting and comparing what lands on disk.
#include <functional>
#include <tuple>

#include "EngineExpect.h"
#include "ZipBuilder.h"

namespace ziptest {
namespace {

using ::testing::Combine;
using ::testing::Values;

const uint16_t kDecodedMethods[] = {kStored, kDeflated, kBzip2, kLzma, kXz, kZstd};

enum class Layout { Plain, DataDescriptor, Zip64, Zip64DataDescriptor };

const char *layoutName(Layout layout) {
  switch (layout) {
    case Layout::Plain:
      return "Plain";
    case Layout::DataDescriptor:
      return "DataDescriptor";
    case Layout::Zip64:
      return "Zip64";
    case Layout::Zip64DataDescriptor:
      return "Zip64DataDescriptor";
  }
  return "?";
}

class MethodLayout : public ::testing::TestWithParam<std::tuple<uint16_t, Layout>> {};

// The entry under test comes first and a plain one after it, so a reader
// that misplaces the end of the first entry's data loses the second.
TEST_P(MethodLayout, ExtractsIdenticalContent) {
  const auto [method, layout] = GetParam();
  EntrySpec entry = fileEntry("folder/sample.txt", sampleText(70000, 7), method);
  entry.dataDescriptor = layout == Layout::DataDescriptor || layout == Layout::Zip64DataDescriptor;
  entry.zip64 = layout == Layout::Zip64 || layout == Layout::Zip64DataDescriptor;
  const std::string after = "after the first entry\n";

  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, buildZip({entry, fileEntry("after.txt", after)}));

  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  EXPECT_EQ(fileAt(run.extracted, "folder/sample.txt"), entry.content);
  EXPECT_EQ(fileAt(run.extracted, "after.txt"), after);
  EXPECT_EQ(run.outcome.summary.EntryCount, 2u);
  EXPECT_EQ(run.outcome.summary.TotalSize, entry.content.size() + after.size());
}

INSTANTIATE_TEST_SUITE_P(Methods, MethodLayout,
                         Combine(::testing::ValuesIn(kDecodedMethods),
                                 Values(Layout::Plain, Layout::DataDescriptor, Layout::Zip64,
                                        Layout::Zip64DataDescriptor)),
                         [](const auto &testRow) {
                           return std::string(methodName(std::get<0>(testRow.param))) + "_" +
                                  layoutName(std::get<1>(testRow.param));
                         });

// Extracts `entry` followed by a small file, with `threads` as the Threads
// option.
CheckedRun extractWithFileAfter(const EntrySpec &entry, int32_t threads) {
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.options.Threads = threads;
  return extractChecked(sandbox, buildZip({entry, fileEntry("after.txt", "after\n")}), request);
}

// An xz stream of many blocks, as multi-threaded encoders write it, decodes
// to the same bytes on the calling thread and with workers, whose decoder
// takes its blocks in parallel; a damaged block fails the entry either way.
class XzBlocks : public ::testing::TestWithParam<int32_t> {};

TEST_P(XzBlocks, ExtractIdenticalContent) {
  const std::string content = sampleText(6u << 20, 5);
  EntrySpec entry = fileEntry("blocks.txt", content, kXz);
  entry.compressed = xzInBlocks(content, 256u << 10);
  const CheckedRun run = extractWithFileAfter(entry, GetParam());
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  const auto extracted = fileAt(run.extracted, "blocks.txt");
  ASSERT_TRUE(extracted.has_value());
  EXPECT_TRUE(*extracted == content) << "extracted bytes differ";
  EXPECT_EQ(fileAt(run.extracted, "after.txt"), "after\n");
}

TEST_P(XzBlocks, ADamagedBlockFailsTheEntryOnly) {
  const std::string content = sampleText(6u << 20, 6);
  EntrySpec entry = fileEntry("blocks.txt", content, kXz);
  entry.compressed = xzInBlocks(content, 256u << 10);
  (*entry.compressed)[entry.compressed->size() / 2] ^= 0x55;
  const CheckedRun run = extractWithFileAfter(entry, GetParam());
  EXPECT_RESULT(run.outcome.result, UZ_BAD_DATA);
  expectHarmless(run);
  EXPECT_EQ(nodeAt(run.extracted, "blocks.txt"), nullptr);
  EXPECT_EQ(fileAt(run.extracted, "after.txt"), "after\n");
}

INSTANTIATE_TEST_SUITE_P(Threads, XzBlocks, Values(1, 0, 4),
                         [](const auto &row) { return "Threads" + std::to_string(row.param); });

// A bzip2 entry large enough to decode its blocks in parallel, made of two
// streams as parallel compressors and `cat` make them, decodes to the same
// bytes on the calling thread and with workers; a damaged block fails the
// entry either way.
class Bzip2Blocks : public ::testing::TestWithParam<int32_t> {};

EntrySpec twoStreamBzip2Entry(unsigned seed) {
  const std::string first = noise(5u << 20, seed), second = sampleText(3u << 20, seed);
  EntrySpec entry = fileEntry("blocks.bin", first + second, kBzip2);
  entry.compressed = compress(kBzip2, first) + compress(kBzip2, second);
  return entry;
}

TEST_P(Bzip2Blocks, ExtractIdenticalContent) {
  const EntrySpec entry = twoStreamBzip2Entry(7);
  // From 4 MiB of compressed data on, an entry decodes in parallel.
  ASSERT_GE(entry.compressed->size(), 4u << 20);
  const CheckedRun run = extractWithFileAfter(entry, GetParam());
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  const auto extracted = fileAt(run.extracted, "blocks.bin");
  ASSERT_TRUE(extracted.has_value());
  EXPECT_TRUE(*extracted == entry.content) << "extracted bytes differ";
  EXPECT_EQ(fileAt(run.extracted, "after.txt"), "after\n");
}

TEST_P(Bzip2Blocks, ADamagedBlockFailsTheEntryOnly) {
  EntrySpec entry = twoStreamBzip2Entry(8);
  (*entry.compressed)[entry.compressed->size() / 3] ^= 0x55;
  const CheckedRun run = extractWithFileAfter(entry, GetParam());
  EXPECT_RESULT(run.outcome.result, UZ_BAD_DATA);
  expectHarmless(run);
  EXPECT_EQ(nodeAt(run.extracted, "blocks.bin"), nullptr);
  EXPECT_EQ(fileAt(run.extracted, "after.txt"), "after\n");
}

INSTANTIATE_TEST_SUITE_P(Threads, Bzip2Blocks, Values(1, 0, 4),
                         [](const auto &row) { return "Threads" + std::to_string(row.param); });

struct SizeRow {
  const char *label;
  size_t size;
  bool compressible;
};
PRINT_ROW_BY_LABEL(SizeRow)

class MethodSize : public ::testing::TestWithParam<std::tuple<uint16_t, SizeRow>> {};

// Empty, one byte, and entries large enough to take the streaming path.
TEST_P(MethodSize, ExtractsIdenticalContent) {
  const auto [method, row] = GetParam();
  const std::string content = row.compressible ? sampleText(row.size, 3) : noise(row.size, 3);
  Sandbox sandbox;
  const CheckedRun run =
      extractChecked(sandbox, buildZip({fileEntry("data.bin", content, method)}));
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  const auto extracted = fileAt(run.extracted, "data.bin");
  ASSERT_TRUE(extracted.has_value()) << "data.bin was not extracted";
  EXPECT_EQ(extracted->size(), content.size());
  EXPECT_TRUE(*extracted == content) << "extracted bytes differ";
}

INSTANTIATE_TEST_SUITE_P(Methods, MethodSize,
                         Combine(::testing::ValuesIn(kDecodedMethods),
                                 Values(SizeRow{"Empty", 0, true}, SizeRow{"OneByte", 1, true},
                                        SizeRow{"Noise1MiB", 1u << 20, false},
                                        SizeRow{"Text9MiB", 9u << 20, true})),
                         [](const auto &testRow) {
                           return std::string(methodName(std::get<0>(testRow.param))) + "_" +
                                  std::get<1>(testRow.param).label;
                         });

class NoDataAtAll : public ::testing::TestWithParam<uint16_t> {};

// Some tools store an empty file with a compressing method and no bytes of
// data, not even the empty stream the method would make.
TEST_P(NoDataAtAll, IsAnEmptyFile) {
  EntrySpec empty = fileEntry("empty.txt", "");
  empty.method = GetParam();
  empty.compressed = "";
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, buildZip({empty, fileEntry("next.txt", "n")}));
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  EXPECT_EQ(fileAt(run.extracted, "empty.txt"), "");
  EXPECT_EQ(fileAt(run.extracted, "next.txt"), "n");
}

INSTANTIATE_TEST_SUITE_P(Methods, NoDataAtAll,
                         Values(kDeflated, kDeflate64, kBzip2, kLzma, kXz, kZstd),
                         [](const auto &testRow) {
                           return std::string(methodName(testRow.param));
                         });

struct DictionaryRow {
  const char *label;
  uint16_t method;
  uint32_t dictionary;  // what the stream declares, in bytes
  bool declaredOnly;    // made with a small one, then declared larger (LZMA only)
  int32_t result;
};
PRINT_ROW_BY_LABEL(DictionaryRow)

// The LZMA properties of a zip LZMA entry start after its 4-byte version and
// size; the dictionary size is bytes 1 to 4 of them.
std::string withLzmaDictionary(std::string stream, uint32_t dictionary) {
  for (int i = 0; i < 4; ++i) stream[5 + i] = static_cast<char>(dictionary >> (8 * i));
  return stream;
}

class LargeDictionary : public ::testing::TestWithParam<DictionaryRow> {};

// The largest presets of common tools decode; a dictionary beyond the
// engine's bound fails that entry alone, with no file, and says why.
TEST_P(LargeDictionary, DecodesUpToTheBound) {
  const DictionaryRow &row = GetParam();
  EntrySpec big = fileEntry("big.txt", sampleText(70000, 4), row.method);
  if (row.declaredOnly)
    big.compressed = withLzmaDictionary(compress(kLzma, big.content), row.dictionary);
  else
    big.compressed = compress(row.method, big.content, row.dictionary);
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, buildZip({big, fileEntry("next.txt", "n")}));
  EXPECT_RESULT(run.outcome.result, row.result);
  expectHarmless(run);
  EXPECT_EQ(fileAt(run.extracted, "next.txt"), "n");
  if (row.result == UZ_OK) {
    EXPECT_EQ(fileAt(run.extracted, "big.txt"), big.content);
  } else {
    EXPECT_EQ(nodeAt(run.extracted, "big.txt"), nullptr);
    EXPECT_THAT(run.outcome.linesMentioning("dictionary"), ::testing::Not(::testing::IsEmpty()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, LargeDictionary,
    Values(DictionaryRow{"XzPreset9", kXz, 64u << 20, false, UZ_OK},
           DictionaryRow{"LzmaSevenZipUltra", kLzma, 64u << 20, false, UZ_OK},
           DictionaryRow{"ZstdLong", kZstd, 128u << 20, false, UZ_OK},
           DictionaryRow{"LzmaAtTheBound", kLzma, UZ_MAX_DICTIONARY, true, UZ_OK},
           DictionaryRow{"LzmaBeyondTheBound", kLzma, 1u << 30, true, UZ_UNSUPPORTED_METHOD}),
    [](const auto &testRow) { return std::string(testRow.param.label); });

struct UnsupportedRow {
  uint16_t method;
  const char *reason;  // what the entry's failure says
};
[[maybe_unused]] void PrintTo(const UnsupportedRow &row, std::ostream *out) {
  *out << "method " << row.method;
}

class UnsupportedMethod : public ::testing::TestWithParam<UnsupportedRow> {};

// A method the engine does not decode fails that entry only, and the
// failure names the method as the format does.
TEST_P(UnsupportedMethod, FailsThatEntryOnly) {
  EntrySpec odd = fileEntry("odd.bin", "whatever it would decode to");
  odd.method = GetParam().method;
  odd.compressed = noise(64, 9);
  const std::string plain = "plain entry\n";
  Sandbox sandbox;
  const CheckedRun run = extractChecked(
      sandbox, buildZip({fileEntry("first.txt", plain), odd, fileEntry("last.txt", plain)}));
  EXPECT_RESULT(run.outcome.result, UZ_UNSUPPORTED_METHOD);
  expectHarmless(run);
  EXPECT_EQ(fileAt(run.extracted, "first.txt"), plain);
  EXPECT_EQ(fileAt(run.extracted, "last.txt"), plain);
  EXPECT_EQ(nodeAt(run.extracted, "odd.bin"), nullptr);
  EXPECT_THAT(run.outcome.linesMentioning("odd.bin"),
              ::testing::ElementsAre(std::string("odd.bin: ") + GetParam().reason));
}

// Encrypted, such an entry is refused before a password is asked for it.
TEST_P(UnsupportedMethod, IsRefusedBeforeItsPasswordIsAsked) {
  EntrySpec odd = fileEntry("odd.bin", "whatever it would decode to");
  odd.method = GetParam().method;
  odd.flags = 1;  // encrypted
  odd.compressed = noise(64, 9);
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  int prompts = 0;
  request.answers.password = [&prompts](const std::string &, int) {
    ++prompts;
    return PasswordAnswer{UZ_PASSWORD_ENTERED, "secret"};
  };
  const CheckedRun run = extractChecked(sandbox, buildZip({odd}), request);
  EXPECT_RESULT(run.outcome.result, UZ_UNSUPPORTED_METHOD);
  expectHarmless(run);
  EXPECT_EQ(prompts, 0);
  EXPECT_EQ(nodeAt(run.extracted, "odd.bin"), nullptr);
  EXPECT_THAT(run.outcome.linesMentioning("odd.bin"),
              ::testing::ElementsAre(std::string("odd.bin: ") + GetParam().reason));
}

// Methods no helper decodes: WavPack, JPEG, IBM LZ77, Reduce, a bare AES marker, and numbers
// nobody assigned.
INSTANTIATE_TEST_SUITE_P(
    Methods, UnsupportedMethod,
    Values(UnsupportedRow{97, "compression method 97 (WavPack) is not supported"},
           UnsupportedRow{96, "compression method 96 (JPEG) is not supported"},
           UnsupportedRow{19, "compression method 19 (IBM LZ77 z) is not supported"},
           UnsupportedRow{2, "compression method 2 (Reduced, factor 1) is not supported"},
           UnsupportedRow{99, "compression method 99 (AES) is not supported"},
           UnsupportedRow{0x7777, "compression method 30583 (unassigned) is not supported"},
           UnsupportedRow{0xFFFF, "compression method 65535 (unassigned) is not supported"}),
    [](const auto &testRow) { return "Method" + std::to_string(testRow.param.method); });

constexpr uint16_t kPpmd = 98;

struct PpmdHeaderRow {
  const char *label;
  uint16_t header;  // order - 1, memory in MiB - 1 from bit 4, restoration from bit 12
  int result;
  const char *says;  // what the failed entry's message mentions
};
PRINT_ROW_BY_LABEL(PpmdHeaderRow)

class PpmdHeader : public ::testing::TestWithParam<PpmdHeaderRow> {};

// A PPMd stream whose header the engine does not decode fails that entry
// only, with the reason; a valid header before damaged data is damage. The
// data after the header is noise: what 7-Zip writes is covered in
// ReferenceToolsTest.
TEST_P(PpmdHeader, FailsThatEntryOnly) {
  const PpmdHeaderRow &row = GetParam();
  EntrySpec odd = fileEntry("odd.txt", sampleText(5000, 4));
  odd.method = kPpmd;
  odd.compressed =
      std::string{static_cast<char>(row.header & 0xFF), static_cast<char>(row.header >> 8)} +
      noise(2000, 5);
  const std::string plain = "plain entry\n";
  Sandbox sandbox;
  const CheckedRun run = extractChecked(
      sandbox, buildZip({fileEntry("first.txt", plain), odd, fileEntry("last.txt", plain)}));
  EXPECT_RESULT(run.outcome.result, row.result);
  expectHarmless(run);
  EXPECT_EQ(fileAt(run.extracted, "first.txt"), plain);
  EXPECT_EQ(fileAt(run.extracted, "last.txt"), plain);
  EXPECT_EQ(nodeAt(run.extracted, "odd.txt"), nullptr);
  EXPECT_THAT(run.outcome.linesMentioning(row.says), ::testing::Not(::testing::IsEmpty()))
      << ::testing::PrintToString(run.outcome.lines());
}

INSTANTIATE_TEST_SUITE_P(
    Methods, PpmdHeader,
    Values(PpmdHeaderRow{"OrderOne", 0x0000, UZ_UNSUPPORTED_METHOD, "order is 1"},
           PpmdHeaderRow{"FreezeRestoration", 0x2005, UZ_UNSUPPORTED_METHOD, "freeze"},
           PpmdHeaderRow{"UndefinedRestoration", 0x3005, UZ_UNSUPPORTED_METHOD,
                         "restoration method 3"},
           PpmdHeaderRow{"DamagedDataLargestModel", 0x0FF5, UZ_BAD_DATA, "damaged"}),
    [](const auto &testRow) { return std::string(testRow.param.label); });

struct LayoutRow {
  const char *label;
  ArchiveSpec archive;
  std::function<void(std::string &)> edit = {};  // changes the built bytes
};
PRINT_ROW_BY_LABEL(LayoutRow)

ArchiveSpec withPrefix(bool offsetsIncludePrefix) {
  ArchiveSpec archive;
  archive.prefix = "#!/bin/sh\necho self-extracting stub\nexit 0\n" + noise(3000, 4);
  archive.offsetsIncludePrefix = offsetsIncludePrefix;
  archive.entries = {fileEntry("a.txt", sampleText(5000, 1), kDeflated),
                     fileEntry("b/c.txt", "c\n")};
  return archive;
}

ArchiveSpec withComments(std::string comment) {
  ArchiveSpec archive;
  archive.comment = std::move(comment);
  archive.entries = {fileEntry("a.txt", sampleText(5000, 1), kDeflated),
                     fileEntry("b/c.txt", "c\n")};
  archive.entries[0].comment = "entry comment";
  return archive;
}

ArchiveSpec withZip64End() {
  ArchiveSpec archive;
  archive.zip64End = true;
  archive.entries = {fileEntry("a.txt", sampleText(5000, 1), kDeflated),
                     fileEntry("b/c.txt", "c\n")};
  return archive;
}

ArchiveSpec withDataDescriptors(bool signature) {
  ArchiveSpec archive;
  archive.entries = {fileEntry("a.txt", sampleText(5000, 1), kDeflated),
                     fileEntry("b/c.txt", "c\n")};
  for (EntrySpec &entry : archive.entries) {
    entry.dataDescriptor = true;
    entry.descriptorSignature = signature;
  }
  return archive;
}

ArchiveSpec withUnknownExtraFields() {
  ArchiveSpec archive;
  archive.entries = {fileEntry("a.txt", sampleText(5000, 1), kDeflated),
                     fileEntry("b/c.txt", "c\n")};
  addExtra(archive.entries[0], extraField(0xCAFE, "opaque payload"));
  archive.entries[1].localExtra = extraField(0x9901, noise(30, 2));
  return archive;
}

// The bytes right before the end record (the last entry's comment) spell a
// ZIP64 locator, optionally after what looks like the start of a ZIP64 end
// record, with values that lead to no consistent one.
ArchiveSpec withStrayLocator(const std::string &disk, uint64_t offset, const std::string &disks,
                             const std::string &before = "") {
  ArchiveSpec archive;
  archive.entries = {fileEntry("a.txt", sampleText(5000, 1), kDeflated),
                     fileEntry("b/c.txt", "c\n")};
  std::string offsetBytes;
  for (int i = 0; i < 8; ++i) offsetBytes += static_cast<char>((offset >> (8 * i)) & 0xFF);
  archive.entries[1].comment = before + std::string("PK\x06\x07", 4) + disk + offsetBytes + disks;
  return archive;
}

// The ZIP64 end record right before the locator and end record of `zip`
// counts more entries than its directory has room for; the end record holds
// the real values, as writers that add a ZIP64 record when not needed leave it.
void countBeyondTheDirectory(std::string &zip) {
  const size_t record = zip.size() - 22 - 20 - 56, end = zip.size() - 22;
  for (size_t at : {end + 8, end + 10}) zip.replace(at, 2, std::string("\2\0", 2));
  zip.replace(end + 12, 4, zip.substr(record + 40, 4));  // directory size
  zip.replace(end + 16, 4, zip.substr(record + 48, 4));  // directory offset
  for (size_t at : {record + 24, record + 32})
    zip.replace(at, 8, std::string("\1\0\0\0\0\0\0\x81", 8));
}

class ArchiveLayout : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(ArchiveLayout, ExtractsEveryEntry) {
  const ArchiveSpec &archive = GetParam().archive;
  std::string bytes = buildZip(archive);
  if (GetParam().edit) GetParam().edit(bytes);
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, bytes);
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  EXPECT_EQ(fileAt(run.extracted, "a.txt"), archive.entries[0].content);
  EXPECT_EQ(fileAt(run.extracted, "b/c.txt"), archive.entries[1].content);
  EXPECT_EQ(run.outcome.summary.CommentLength, archive.comment.size());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ArchiveLayout,
    Values(LayoutRow{"StubInFrontOffsetsFromFileStart", withPrefix(true)},
           LayoutRow{"StubInFrontOffsetsFromArchiveStart", withPrefix(false)},
           LayoutRow{"ArchiveAndEntryComments", withComments("archive comment")},
           LayoutRow{"CommentHoldingAnEndSignature",
                     withComments("a comment with PK\x05\x06 inside it, to mislead a scanner")},
           // An empty end record (no entries) inside the comment, with bytes after it.
           LayoutRow{"CommentHoldingAFakeEndRecord",
                     withComments("a fake: " + std::string("PK\x05\x06", 4) +
                                  std::string(18, '\0') + " and more")},
           LayoutRow{"Zip64EndRecordOnSmallArchive", withZip64End()},
           LayoutRow{"DataDescriptorsWithSignature", withDataDescriptors(true)},
           LayoutRow{"DataDescriptorsWithoutSignature", withDataDescriptors(false)},
           LayoutRow{"UnknownExtraFields", withUnknownExtraFields()},
           LayoutRow{"Zip64EndRecordCountingMoreThanItsDirectoryHolds", withZip64End(),
                     countBeyondTheDirectory},
           LayoutRow{"BytesSpellingAZip64LocatorWithDiskNumbers",
                     withStrayLocator("disk", 0x2073657479622038, "four")},
           LayoutRow{
               "BytesSpellingAZip64LocatorPointingPastTheEnd",
               withStrayLocator(std::string(4, '\0'), 1ull << 40, std::string("\1\0\0\0", 4))},
           LayoutRow{"BytesSpellingAZip64LocatorAfterAnImplausibleRecord",
                     withStrayLocator(std::string(4, '\0'), 0x4141414141414141,
                                      std::string("\1\0\0\0", 4),
                                      std::string("PK\x06\x06", 4) +
                                          "fifty-two bytes of text that are no ZIP64 end record")}),
    [](const auto &testRow) { return std::string(testRow.param.label); });

}  // namespace
}  // namespace ziptest
