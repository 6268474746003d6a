// Entries of real archives: Deflate64 written by 7-Zip from generated data,
// and archives from other tools in the shared conformance folder, each
// decoded and compared with what 7-Zip extracts.

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "CaseName.h"
#include "DecodeRun.h"
#include "Deflate64.h"
#include "Implode.h"
#include "Shrink.h"
#include "SkipUnderCi.h"
#include "TestData.h"
#include "ZipReader.h"

namespace codecs_test {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kShrink = 1;
constexpr uint16_t kImplode = 6;
constexpr uint16_t kDeflate64 = 9;

std::unique_ptr<unzip32::codecs::Decoder> decoderFor(const RawEntry &entry) {
  switch (entry.method) {
    case kShrink:
      return unzip32::codecs::makeShrinkDecoder(entry.size);
    case kImplode:
      return unzip32::codecs::makeImplodeDecoder(entry.flags, entry.size);
    case kDeflate64:
      return unzip32::codecs::makeDeflate64Decoder();
    default:
      return nullptr;
  }
}

uint32_t crcOf(const Bytes &data) {
  return static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

// Whether plain deflate (32 KiB window, length 258 for code 285) reproduces
// `expected` from `stream`.
bool inflatesAsPlainDeflate(const Bytes &stream, const Bytes &expected) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  Bytes out(expected.size() + 1);
  z.next_in = const_cast<Bytef *>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return status == Z_STREAM_END && out == expected;
}

struct Deflate64Case {
  const char *name;
  std::function<Bytes()> data;
  const char *options;  // for 7zz a
  bool needsDeflate64;  // the stream uses what plain deflate lacks
};

void PrintTo(const Deflate64Case &c, std::ostream *os) {
  *os << c.name;
}

const Deflate64Case kDeflate64Cases[] = {
    {"FarRepeats", [] { return farRepeats(300 * 1024, 11); }, "", true},
    {"FarRepeatsUltra", [] { return farRepeats(200 * 1024, 12); }, "-mx=9", true},
    {"LongRuns",
     [] {
       return concat({run(200000, 'a'), words(5000, 13), run(70000, 0)});
     },
     "-mx=9", false},
    {"IncompressibleMiddle",
     [] {
       return concat({words(60000, 14), randomBytes(100 * 1024, 15), words(60000, 16)});
     },
     "", true},
    {"SmallText", [] { return words(3000, 15); }, "", false},
};

class SevenZipDeflate64 : public testing::TestWithParam<Deflate64Case> {};

TEST_P(SevenZipDeflate64, EntryDecodesToTheOriginal) {
  const Deflate64Case &c = GetParam();
  TempDir dir;
  const Bytes original = c.data();
  writeFile(dir.path() / "data.bin", original);
  const fs::path zip = dir.path() / "out.zip";
  ASSERT_EQ(run("7zz a -tzip -mm=Deflate64 " + std::string(c.options) + " -bso0 -bsp0 " +
                quoted(zip) + " " + quoted(dir.path() / "data.bin")),
            0);
  const std::vector<RawEntry> entries = readRawEntries(zip);
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_EQ(entries[0].method, kDeflate64);
  if (c.needsDeflate64) {
    ASSERT_FALSE(inflatesAsPlainDeflate(entries[0].data, original))
        << "fixture does not exercise the 64 KiB window";
  }

  for (const Chunking chunking : {Chunking{}, Chunking{1, 1}, Chunking{4096, 333}}) {
    auto decoder = unzip32::codecs::makeDeflate64Decoder();
    const DecodeOutcome outcome = decodeAll(*decoder, entries[0].data, chunking);
    EXPECT_EQ(statusName(outcome.status), "End") << "pieces " << chunking.input;
    EXPECT_TRUE(outcome.output == original) << "pieces " << chunking.input;
    EXPECT_EQ(outcome.inputLeft, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(GeneratedData, SevenZipDeflate64, testing::ValuesIn(kDeflate64Cases),
                         CaseName());

struct ConformanceCase {
  const char *name;
  const char *file;
  uint16_t method;
  uint16_t flags;
};

void PrintTo(const ConformanceCase &c, std::ostream *os) {
  *os << c.name;
}

const ConformanceCase kConformanceCases[] = {
    {"Shrunk", "cc__SHRUNK.zip", kShrink, 0},
    {"Imploded4KTwoTrees", "cc__imploding-4Kdict-2trees.zip", kImplode, 0},
    {"Imploded8KThreeTrees", "cc__lorem-ipsum-implode.zip", kImplode, 6},
    {"Deflate64", "cc__lorem-ipsum-deflate64.zip", kDeflate64, 0},
};

class ConformanceArchive : public testing::TestWithParam<ConformanceCase> {};

TEST_P(ConformanceArchive, EveryEntryMatchesSevenZip) {
  const ConformanceCase &c = GetParam();
  const fs::path archive = fs::path(CODECS_CONFORMANCE_DIR) / c.file;
  if (!fs::exists(archive)) SKIP_OR_FAIL_UNDER_CI(archive.string() + " is not present");
  TempDir dir;
  ASSERT_EQ(run("7zz x -bso0 -bsp0 -o" + quoted(dir.path()) + " " + quoted(archive)), 0);
  const std::vector<RawEntry> entries = readRawEntries(archive);
  ASSERT_FALSE(entries.empty());
  for (const RawEntry &entry : entries) {
    SCOPED_TRACE(entry.name);
    ASSERT_EQ(entry.method, c.method);
    ASSERT_EQ(entry.flags & 6, c.flags);
    const Bytes expected = readFile(dir.path() / entry.name);
    for (const Chunking chunking : {Chunking{}, Chunking{1, 1}, Chunking{100, 1000}}) {
      auto decoder = decoderFor(entry);
      const DecodeOutcome outcome = decodeAll(*decoder, entry.data, chunking);
      EXPECT_EQ(statusName(outcome.status), "End");
      EXPECT_TRUE(outcome.output == expected);
      EXPECT_EQ(crcOf(outcome.output), entry.crc);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OtherTools, ConformanceArchive, testing::ValuesIn(kConformanceCases),
                         CaseName());

}  // namespace
}  // namespace codecs_test
