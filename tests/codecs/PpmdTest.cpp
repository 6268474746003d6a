// The PPMd decoder on archives 7-Zip made (PpmdFixtures.h), whole and in
// pieces, and on streams damaged in the ways a reader meets.

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <functional>

#include "CaseName.h"
#include "DecodeRun.h"
#include "Ppmd.h"
#include "PpmdFixtures.h"
#include "TestData.h"
#include "ZipReader.h"

namespace codecs_test {
namespace {

constexpr uint16_t kPpmd = 98;
constexpr uint64_t kAnyMemory = uint64_t{256} << 20;

RawEntry fixtureEntry(const char *file) {
  const std::vector<RawEntry> entries =
      readRawEntries(std::filesystem::path(CODECS_REGRESSION_DIR) / "ppmd" / file);
  if (entries.size() != 1) throw std::runtime_error("a PPMd fixture holds one entry");
  return entries[0];
}

const PpmdFixture &fixtureNamed(const std::string &name) {
  for (const PpmdFixture &f : ppmdFixtures())
    if (f.name == name) return f;
  throw std::runtime_error("no PPMd fixture " + name);
}

uint32_t crcOf(const Bytes &data) {
  return static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

class SevenZipPpmd : public testing::TestWithParam<PpmdFixture> {};

TEST_P(SevenZipPpmd, EntryDecodesToTheOriginal) {
  const PpmdFixture &f = GetParam();
  const RawEntry entry = fixtureEntry(f.file);
  ASSERT_EQ(entry.method, kPpmd);
  ASSERT_GE(entry.data.size(), unzip32::codecs::kPpmdHeaderBytes);
  const unzip32::codecs::PpmdHeader header = unzip32::codecs::readPpmdHeader(entry.data.data());
  ASSERT_EQ(header.order, f.order) << "the fixture does not exercise what it claims";
  ASSERT_EQ(header.memoryBytes, f.memoryMiB << 20)
      << "the fixture does not exercise what it claims";
  ASSERT_EQ(header.restoration, f.restoration) << "the fixture does not exercise what it claims";
  const Bytes original = f.content();
  ASSERT_EQ(entry.size, original.size());

  for (const Chunking chunking : {Chunking{}, Chunking{1, 1}, Chunking{7, 333}}) {
    auto decoder = unzip32::codecs::makePpmdDecoder(entry.size, header.memoryBytes);
    const DecodeOutcome outcome = decodeAll(*decoder, entry.data, chunking);
    EXPECT_EQ(statusName(outcome.status), "End") << "pieces " << chunking.input;
    EXPECT_TRUE(outcome.output == original) << "pieces " << chunking.input;
    EXPECT_EQ(crcOf(outcome.output), entry.crc) << "pieces " << chunking.input;
    EXPECT_EQ(outcome.inputLeft, 0u) << "pieces " << chunking.input;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SevenZipPpmd, testing::ValuesIn(ppmdFixtures()), CaseName());

// What a damaged copy of a valid entry looks like to the decoder.
struct Damaged {
  Bytes stream;
  uint64_t size;
  uint64_t memoryLimit;
};

struct DamageCase {
  const char *name;
  std::function<void(Damaged &)> damage;
};

void PrintTo(const DamageCase &c, std::ostream *os) {
  *os << c.name;
}

const DamageCase kDamageCases[] = {
    {"NoBytes", [](Damaged &d) { d.stream.clear(); }},
    {"HeaderOnly", [](Damaged &d) { d.stream.resize(2); }},
    {"CutShortByOneByte", [](Damaged &d) { d.stream.pop_back(); }},
    {"CutInTheMiddle", [](Damaged &d) { d.stream.resize(d.stream.size() / 2); }},
    {"OrderOne", [](Damaged &d) { d.stream[0] &= 0xF0; }},
    {"FreezeRestoration", [](Damaged &d) { d.stream[1] = (d.stream[1] & 0x0F) | 0x20; }},
    {"UndefinedRestoration", [](Damaged &d) { d.stream[1] = (d.stream[1] & 0x0F) | 0x30; }},
    {"MemoryBeyondTheLimit", [](Damaged &d) { d.memoryLimit = (1u << 20) - 1; }},
    {"SizeShortOfTheStream", [](Damaged &d) { --d.size; }},
    {"SizeBeyondTheStream", [](Damaged &d) { ++d.size; }},
    {"RangeStartAllOnes",
     [](Damaged &d) { std::fill(d.stream.begin() + 2, d.stream.begin() + 6, uint8_t{0xFF}); }},
};

class PpmdDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(PpmdDamage, IsReportedAsDamaged) {
  const RawEntry entry = fixtureEntry(fixtureNamed("Order2Text").file);
  Damaged d{entry.data, entry.size, kAnyMemory};
  GetParam().damage(d);
  for (const Chunking chunking : {Chunking{}, Chunking{1, 1}}) {
    auto decoder = unzip32::codecs::makePpmdDecoder(d.size, d.memoryLimit);
    const DecodeOutcome outcome = decodeAll(*decoder, d.stream, chunking);
    EXPECT_EQ(statusName(outcome.status), "Damaged") << "pieces " << chunking.input;
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, PpmdDamage, testing::ValuesIn(kDamageCases), CaseName());

// A changed byte anywhere in the coded data either stops the decoder or
// changes what it writes: it never passes for the original.
TEST(PpmdDamage, ChangedByteNeverDecodesToTheOriginal) {
  const PpmdFixture &f = fixtureNamed("Order6Binary");
  const RawEntry entry = fixtureEntry(f.file);
  const Bytes original = f.content();
  ASSERT_EQ(original.size(), entry.size);
  for (size_t at = 2; at < entry.data.size(); at += 97) {
    Bytes stream = entry.data;
    stream[at] ^= 0x10;
    auto decoder = unzip32::codecs::makePpmdDecoder(entry.size, kAnyMemory);
    const DecodeOutcome outcome = decodeAll(*decoder, stream, Chunking{64, 4096});
    EXPECT_TRUE(statusName(outcome.status) == "Damaged" || outcome.output != original)
        << "byte " << at;
  }
}

}  // namespace
}  // namespace codecs_test
