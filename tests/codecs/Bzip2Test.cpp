// The parallel bzip2 decoder gives what libbz2 alone gives, byte for byte and
// status for status, on streams made by libbz2: sound ones of many shapes,
// and damaged ones.

#include <bzlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "CaseName.h"
#include "DecodeRun.h"
#include "LibraryDecoders.h"
#include "ParallelBzip2.h"
#include "TestData.h"

namespace codecs_test {
namespace {

constexpr unsigned kThreads = 4;

Bytes bzip2(const Bytes &data, int level) {
  unsigned length = static_cast<unsigned>(data.size() + data.size() / 100 + 601);
  Bytes out(length);
  char none = 0;  // libbz2 takes no null source, even for no bytes
  char *source =
      data.empty() ? &none : const_cast<char *>(reinterpret_cast<const char *>(data.data()));
  const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char *>(out.data()), &length, source,
                                          static_cast<unsigned>(data.size()), level, 0, 0);
  if (rc != BZ_OK) throw std::runtime_error("BZ2_bzBuffToBuffCompress failed");
  out.resize(length);
  return out;
}

// Data whose every block spells `magic` in the map of byte values it uses
// (the 16 bits of groups of 16 values used, then each used group's 16 bits),
// which a block holds 105 bits after its own magic: the magic appears inside
// every block.
Bytes spellingMagic(uint64_t magic, size_t size, uint32_t seed) {
  const unsigned groups = static_cast<unsigned>(magic >> 32);
  const unsigned maps[2] = {static_cast<unsigned>(magic >> 16) & 0xffff,
                            static_cast<unsigned>(magic) & 0xffff};
  Bytes values;
  unsigned used = 0;
  for (unsigned group = 0; group < 16; ++group) {
    if (!(groups >> (15 - group) & 1)) continue;
    const unsigned map = used < 2 ? maps[used] : 0x8000;  // later groups: their first value
    ++used;
    for (unsigned i = 0; i < 16; ++i)
      if (map >> (15 - i) & 1) values.push_back(static_cast<uint8_t>(group * 16 + i));
  }
  // No byte repeats its predecessor: runs of four would add run lengths to
  // the values used.
  Bytes out;
  uint32_t state = seed;
  while (out.size() < size) {
    state = state * 1103515245 + 12345;
    const uint8_t byte = values[(state >> 16) % values.size()];
    if (out.empty() || out.back() != byte) out.push_back(byte);
  }
  return out;
}

constexpr uint64_t kBlockMagic = 0x314159265359, kEndMagic = 0x177245385090;

// Where `magic` starts in `stream`, in bits.
std::vector<size_t> magicsIn(const Bytes &stream, uint64_t magic) {
  uint64_t bits = 0;
  std::vector<size_t> found;
  for (size_t i = 0; i < stream.size() * 8; ++i) {
    bits = (bits << 1 | (stream[i / 8] >> (7 - i % 8) & 1)) & 0xffffffffffff;
    if (bits == magic && i >= 47) found.push_back(i - 47);
  }
  return found;
}

size_t lastEndMagic(const Bytes &stream) {
  return magicsIn(stream, kEndMagic).back();
}

// Blocks of `stream` holding `magic` in their map of byte values.
size_t blocksSpelling(const Bytes &stream, uint64_t magic) {
  const std::vector<size_t> blocks = magicsIn(stream, kBlockMagic);
  const std::vector<size_t> spelled = magicsIn(stream, magic);
  size_t count = 0;
  for (size_t block : blocks)
    count += std::count(spelled.begin(), spelled.end(), block + 105) > 0 ? 1 : 0;
  return count;
}

void flipBit(Bytes &stream, size_t bit) {
  stream[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
}

DecodeOutcome single(const Bytes &stream, Chunking chunking = {}) {
  auto decoder = unzip32::codecs::makeBzip2Decoder();
  return decodeAll(*decoder, stream, chunking);
}

DecodeOutcome parallel(const Bytes &stream, Chunking chunking = {}, unsigned threads = kThreads) {
  auto decoder = unzip32::codecs::makeParallelBzip2Decoder(threads);
  return decodeAll(*decoder, stream, chunking);
}

struct Sound {
  const char *name;
  std::function<Bytes()> data;
  std::function<Bytes(const Bytes &)> compress;
  uint64_t spelled = 0;  // a magic every block holds by chance
};

void PrintTo(const Sound &c, std::ostream *os) {
  *os << c.name;
}

auto atLevel(int level) {
  return [level](const Bytes &data) { return bzip2(data, level); };
}

const Sound kSound[] = {
    {"OneBlock", [] { return words(50000, 1); }, atLevel(9)},
    {"ManyBlocksLevel1",
     [] {
       return concat({words(900000, 2), randomBytes(300000, 3)});
     },
     atLevel(1)},
    {"ManyBlocksLevel9",
     [] {
       return concat({randomBytes(1500000, 4), words(2500000, 5)});
     },
     atLevel(9)},
    {"BlockMagicInsideEveryBlock", [] { return spellingMagic(kBlockMagic, 450000, 6); }, atLevel(1),
     kBlockMagic},
    {"EndMagicInsideEveryBlock", [] { return spellingMagic(kEndMagic, 450000, 7); }, atLevel(1),
     kEndMagic},
    // Runs of one byte: each block decodes to about 45 MB, far beyond the
    // output the decoder holds.
    {"HighlyRepetitive",
     [] {
       return concat({run(60u << 20, 'a'), words(5000, 8), run(40u << 20, 0)});
     },
     atLevel(9)},
    {"Empty", [] { return Bytes{}; }, atLevel(9)},
    {"ConcatenatedStreams",
     [] {
       return concat({words(250000, 9), randomBytes(150000, 10), words(30000, 11)});
     },
     [](const Bytes &data) {
       // Three streams of different levels, one of them empty.
       const Bytes a(data.begin(), data.begin() + 250000);
       const Bytes b(data.begin() + 250000, data.begin() + 400000);
       const Bytes c(data.begin() + 400000, data.end());
       return concat({bzip2(a, 1), bzip2(Bytes{}, 5), bzip2(b, 9), bzip2(c, 2)});
     }},
    // What follows the last stream is not read.
    {"TrailingBytes", [] { return words(300000, 12); },
     [](const Bytes &data) {
       return concat({bzip2(data, 1), {'j', 'u', 'n', 'k', 0}});
     }},
};

const Chunking kChunkings[] = {{0, 0}, {7, 1000}, {65536, 1u << 20}};

class Bzip2Sound : public testing::TestWithParam<Sound> {};

TEST_P(Bzip2Sound, ParallelGivesTheOriginalAsLibbz2Does) {
  const Bytes original = GetParam().data();
  const Bytes stream = GetParam().compress(original);
  const DecodeOutcome reference = single(stream);
  ASSERT_EQ(statusName(reference.status), "End");
  ASSERT_TRUE(reference.output == original);
  if (GetParam().spelled != 0) {
    ASSERT_GE(blocksSpelling(stream, GetParam().spelled), 4u) << "the magic is not in the blocks";
  }
  for (const Chunking chunking : kChunkings) {
    // Piece by piece is slow for the large streams and tells no more.
    if (chunking.input == 7 && stream.size() > (1u << 20)) continue;
    SCOPED_TRACE("input pieces " + std::to_string(chunking.input) + ", output pieces " +
                 std::to_string(chunking.output));
    const DecodeOutcome outcome = parallel(stream, chunking);
    EXPECT_EQ(statusName(outcome.status), "End");
    EXPECT_EQ(outcome.output.size(), original.size());
    EXPECT_TRUE(outcome.output == original) << "decoded bytes differ";
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, Bzip2Sound, testing::ValuesIn(kSound), CaseName{});

TEST(Bzip2Parallel, OneThreadOrManyGiveTheSame) {
  const Bytes original = concat({words(700000, 13), randomBytes(200000, 14)});
  const Bytes stream = bzip2(original, 1);
  for (unsigned threads : {1u, 2u, 8u, 64u}) {
    const DecodeOutcome outcome = parallel(stream, {4096, 4096}, threads);
    EXPECT_EQ(statusName(outcome.status), "End") << threads << " threads";
    EXPECT_TRUE(outcome.output == original) << threads << " threads";
  }
}

struct Damage {
  const char *name;
  std::function<Bytes(Bytes)> apply;  // to a level-1 stream of several blocks
};

void PrintTo(const Damage &c, std::ostream *os) {
  *os << c.name;
}

const Damage kDamage[] = {
    {"TruncatedInABlock", [](Bytes s) { return Bytes(s.begin(), s.begin() + s.size() / 2); }},
    {"TruncatedInTheEndCrc", [](Bytes s) { return Bytes(s.begin(), s.end() - 3); }},
    {"TruncatedAfterTheHeader", [](Bytes s) { return Bytes(s.begin(), s.begin() + 4); }},
    {"NothingAtAll", [](Bytes) { return Bytes{}; }},
    {"NoHeader", [](Bytes s) { return Bytes(s.begin() + 4, s.end()); }},
    {"BadLevel", [](Bytes s) { return s[3] = '0', s; }},
    {"FirstBlockCrc", [](Bytes s) { return flipBit(s, 32 + 48 + 5), s; }},
    {"DataOfTheSecondBlock", [](Bytes s) { return s[s.size() / 3] ^= 0x10, s; }},
    {"StreamCrc", [](Bytes s) { return flipBit(s, lastEndMagic(s) + 48 + 31), s; }},
    {"EndMagic", [](Bytes s) { return flipBit(s, lastEndMagic(s) + 20), s; }},
    // A second stream's header, then no stream.
    {"HeaderOfNothing",
     [](Bytes s) {
       return concat({s, {'B', 'Z', 'h', '9', 1, 2, 3, 4, 5, 6}});
     }},
    {"SecondStreamTruncated",
     [](Bytes s) {
       const Bytes second = bzip2(words(150000, 15), 1);
       return concat({s, Bytes(second.begin(), second.end() - 40)});
     }},
};

class Bzip2Damaged : public testing::TestWithParam<Damage> {};

TEST_P(Bzip2Damaged, ParallelReportsWhatLibbz2Reports) {
  const Bytes stream =
      GetParam().apply(bzip2(concat({words(300000, 16), randomBytes(100000, 17)}), 1));
  const DecodeOutcome reference = single(stream);
  ASSERT_EQ(statusName(reference.status), "Damaged");
  for (const Chunking chunking : kChunkings) {
    SCOPED_TRACE("input pieces " + std::to_string(chunking.input));
    const DecodeOutcome outcome = parallel(stream, chunking);
    EXPECT_EQ(statusName(outcome.status), "Damaged");
    // Whatever came out before the damage is what libbz2 gave too.
    ASSERT_LE(outcome.output.size(), reference.output.size());
    EXPECT_TRUE(std::equal(outcome.output.begin(), outcome.output.end(), reference.output.begin()));
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, Bzip2Damaged, testing::ValuesIn(kDamage), CaseName{});

// A stream after another decodes on one thread too; before, the first one's
// end was the entry's.
TEST(Bzip2Single, DecodesConcatenatedStreams) {
  const Bytes a = words(120000, 18), b = randomBytes(50000, 19);
  const DecodeOutcome outcome = single(concat({bzip2(a, 9), bzip2(b, 1)}), {1000, 777});
  EXPECT_EQ(statusName(outcome.status), "End");
  EXPECT_TRUE(outcome.output == concat({a, b}));
}

}  // namespace
}  // namespace codecs_test
