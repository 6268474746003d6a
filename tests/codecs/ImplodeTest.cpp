// Implode streams made by a test compressor over every dictionary and tree
// combination, hand-built corner cases, and damaged streams.

#include <gtest/gtest.h>

#include <functional>

#include "CaseName.h"
#include "DecodeRun.h"
#include "Implode.h"
#include "ImplodeWriter.h"
#include "TestData.h"
#include "Tokens.h"

namespace codecs_test {
namespace {

DecodeOutcome decode(uint16_t flags, uint64_t size, const Bytes &stream, Chunking chunking = {}) {
  auto decoder = unzip32::codecs::makeImplodeDecoder(flags, size);
  return decodeAll(*decoder, stream, chunking);
}

// Tokens that use every code of every tree: each literal, each upper
// distance value, each length symbol, and the longest length and distance.
std::vector<Token> everySymbol(const ImplodeWriter &w) {
  std::vector<Token> tokens;
  for (unsigned b = 0; b < 256; ++b) tokens.push_back(literal(static_cast<uint8_t>(b)));
  const uint32_t lowSpan = w.dictionarySize() / 64;
  for (uint32_t upper = 0; upper < 64; ++upper) {
    tokens.push_back(match(w.minimumMatch() + upper, upper * lowSpan + upper % lowSpan + 1));
  }
  tokens.push_back(match(w.limits().maxLength, w.dictionarySize()));
  tokens.push_back(match(w.minimumMatch() + 63, 1));
  return tokens;
}

struct RoundTrip {
  const char *name;
  uint16_t flags;
  ImplodeTrees (*trees)();
  std::function<Bytes()> data;
};

void PrintTo(const RoundTrip &c, std::ostream *os) {
  *os << c.name;
}

const RoundTrip kRoundTrips[] = {
    {"Text4KTwoTrees", 0, ImplodeTrees::uniform, [] { return words(40000, 21); }},
    {"Text4KThreeTrees", kImplodeLiteralTree, ImplodeTrees::skewed,
     [] { return words(40000, 22); }},
    {"Text8KTwoTrees", kImplode8K, ImplodeTrees::skewed, [] { return words(60000, 23); }},
    {"Text8KThreeTrees", kImplode8K | kImplodeLiteralTree, ImplodeTrees::skewed,
     [] { return words(60000, 24); }},
    {"LongRuns8KThreeTrees", kImplode8K | kImplodeLiteralTree, ImplodeTrees::uniform,
     [] {
       return concat({run(5000, 'x'), words(3000, 25), run(700, 0)});
     }},
    {"LongRuns4KTwoTrees", 0, ImplodeTrees::skewed,
     [] {
       return concat({run(5000, 'x'), words(3000, 26), run(700, 0)});
     }},
    {"FarRepeats8K", kImplode8K, ImplodeTrees::skewed, [] { return farRepeats(80000, 27); }},
    {"RandomBytes4KThreeTrees", kImplodeLiteralTree, ImplodeTrees::skewed,
     [] { return randomBytes(20000, 28); }},
};

class ImplodeRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(ImplodeRoundTrip, DecodesToTheOriginal) {
  const RoundTrip &c = GetParam();
  const Bytes original = c.data();
  ImplodeWriter w(c.flags, c.trees());
  w.tokens(findMatches(original, w.limits()));
  for (const Chunking chunking : {Chunking{}, Chunking{1, 1}, Chunking{5, 1000}}) {
    const DecodeOutcome outcome = decode(c.flags, original.size(), w.bytes(), chunking);
    EXPECT_EQ(statusName(outcome.status), "End");
    EXPECT_TRUE(outcome.output == original) << "pieces " << chunking.input;
    EXPECT_EQ(outcome.inputLeft, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(TestCompressor, ImplodeRoundTrip, testing::ValuesIn(kRoundTrips),
                         CaseName());

// Every combination of dictionary and trees, with every code in use.
class ImplodeEverySymbol : public testing::TestWithParam<uint16_t> {};

TEST_P(ImplodeEverySymbol, DecodesEachCode) {
  const uint16_t flags = GetParam();
  for (auto trees : {ImplodeTrees::uniform, ImplodeTrees::skewed}) {
    ImplodeWriter w(flags, trees());
    const std::vector<Token> tokens = everySymbol(w);
    w.tokens(tokens);
    const Bytes expected = expand(tokens);
    const DecodeOutcome outcome = decode(flags, expected.size(), w.bytes());
    EXPECT_EQ(statusName(outcome.status), "End");
    EXPECT_TRUE(outcome.output == expected);
  }
}

TEST_P(ImplodeEverySymbol, IsDamagedWhenCutAnywhere) {
  const uint16_t flags = GetParam();
  ImplodeWriter w(flags, ImplodeTrees::skewed());
  const std::vector<Token> tokens = everySymbol(w);
  w.tokens(tokens);
  const Bytes whole = w.bytes();
  const uint64_t size = expand(tokens).size();
  for (size_t length = 0; length < whole.size(); ++length) {
    const DecodeOutcome outcome = decode(flags, size, Bytes(whole.begin(), whole.begin() + length));
    EXPECT_EQ(statusName(outcome.status), "Damaged") << "cut to " << length << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, ImplodeEverySymbol,
                         testing::Values(0, kImplode8K, kImplodeLiteralTree,
                                         kImplode8K | kImplodeLiteralTree),
                         [](const testing::TestParamInfo<uint16_t> &row) {
                           const bool big = (row.param & kImplode8K) != 0;
                           const bool three = (row.param & kImplodeLiteralTree) != 0;
                           return std::string(big ? "8K" : "4K") +
                                  (three ? "ThreeTrees" : "TwoTrees");
                         });

TEST(ImplodeCorners, MatchesBeforeTheStartReadZeros) {
  for (uint16_t flags : {uint16_t{0}, uint16_t{kImplode8K | kImplodeLiteralTree}}) {
    ImplodeWriter w(flags, ImplodeTrees::skewed());
    const std::vector<Token> tokens = {match(10, 5), literal('a'),
                                       match(w.limits().maxLength, w.dictionarySize())};
    w.tokens(tokens);
    const Bytes expected = concat({Bytes(10, 0), Bytes{'a'}, Bytes(w.limits().maxLength, 0)});
    const DecodeOutcome outcome = decode(flags, expected.size(), w.bytes());
    EXPECT_EQ(statusName(outcome.status), "End");
    EXPECT_EQ(outcome.output, expected);
  }
}

TEST(ImplodeCorners, DeclaredSizeEndsTheDataInsideAMatch) {
  ImplodeWriter w(0, ImplodeTrees::uniform());
  w.tokens({literal('a'), literal('b'), match(100, 2)});
  const DecodeOutcome outcome = decode(0, 51, w.bytes());
  EXPECT_EQ(statusName(outcome.status), "End");
  EXPECT_EQ(outcome.output, expand({literal('a'), literal('b'), match(49, 2)}));
}

TEST(ImplodeCorners, EmptyEntryEndsWithoutReadingInput) {
  const DecodeOutcome outcome = decode(6, 0, Bytes{1, 2, 3});
  EXPECT_EQ(statusName(outcome.status), "End");
  EXPECT_TRUE(outcome.output.empty());
  EXPECT_EQ(outcome.inputLeft, 3u);
}

struct DamagedCase {
  const char *name;
  uint16_t flags;
  std::function<Bytes()> make;
  uint64_t size = 1000;
};

void PrintTo(const DamagedCase &c, std::ostream *os) {
  *os << c.name;
}

Bytes join(std::initializer_list<Bytes> parts) {
  return concat(parts);
}
// One literal, in the form of streams without a literal tree: what the
// damaged trees below would decode to if they were accepted.
const Bytes kOneLiteral = {0x01 | 'L' << 1, 'L' >> 7};

const DamagedCase kDamaged[] = {
    {"TreeRunsPastItsSymbols", 0,
     [] {
       return join({{4, 0xF5, 0xF5, 0xF5, 0xF5, 0x05}, describeTree(Bytes(64, 6)), kOneLiteral});
     },
     1},
    {"TreeRunsShortOfItsSymbols", 0,
     [] {
       // The distance tree stops at 48 lengths of the 64.
       return join({describeTree(Bytes(64, 6)), {2, 0xF5, 0xF5, 0xF5}, kOneLiteral});
     },
     1},
    {"LiteralTreeShortOfItsSymbols", kImplodeLiteralTree,
     [] {
       return join({describeTree(Bytes(255, 8)), describeTree(Bytes(64, 6)), kOneLiteral});
     },
     1},
    {"TreeOversubscribed", 0,
     [] {
       return join({describeTree(Bytes(64, 6)), describeTree(Bytes(64, 5)), kOneLiteral});
     },
     1},
    {"TreeCodesOverlap", 0,
     [] {
       // One 1-bit code and 63 of 16 bits: the short code's range starts
       // inside the long ones'.
       Bytes lengths(64, 16);
       lengths[0] = 1;
       return join({describeTree(Bytes(64, 6)), describeTree(lengths), kOneLiteral});
     },
     1},
    {"UnusedCodeOfIncompleteTree", 0,
     [] {
       // 64 codes of 7 bits fill half the space; codes starting with 1 are unused.
       BitWriter data;
       data.bits(0, 1);
       data.bits(5, 6);
       data.code(0x7F, 7);
       data.bits(0xFFFF, 16);
       return join({describeTree(Bytes(64, 6)), describeTree(Bytes(64, 7)), data.bytes()});
     }},
    {"TreesCutShort", kImplode8K | kImplodeLiteralTree,
     [] {
       return join({describeTree(Bytes(256, 8)), describeTree(Bytes(64, 6))});
     }},
    {"DataShortOfTheDeclaredSize", 0,
     [] {
       ImplodeWriter w(0, ImplodeTrees::uniform());
       w.tokens(literals(words(999, 29)));
       return w.bytes();
     }},
};

class DamagedImplodeStream : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedImplodeStream, IsReportedDamaged) {
  const DamagedCase &c = GetParam();
  const Bytes stream = c.make();
  EXPECT_EQ(statusName(decode(c.flags, c.size, stream).status), "Damaged");
  EXPECT_EQ(statusName(decode(c.flags, c.size, stream, Chunking{1, 2}).status), "Damaged");
}

INSTANTIATE_TEST_SUITE_P(HandBuilt, DamagedImplodeStream, testing::ValuesIn(kDamaged), CaseName());

}  // namespace
}  // namespace codecs_test
