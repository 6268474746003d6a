// Shrink streams made by a test compressor (table growth, partial clears) and
// built code by code, sound and damaged.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CaseName.h"
#include "DecodeRun.h"
#include "Shrink.h"
#include "ShrinkWriter.h"
#include "TestData.h"

namespace codecs_test {
namespace {

DecodeOutcome decode(uint64_t size, const Bytes &stream, Chunking chunking = {}) {
  auto decoder = unzip32::codecs::makeShrinkDecoder(size);
  return decodeAll(*decoder, stream, chunking);
}

Bytes text(const std::string &s) {
  return Bytes(s.begin(), s.end());
}

struct RoundTrip {
  const char *name;
  std::function<Bytes()> data;
  ShrinkOptions options;
  bool fillsTheTable;  // the stream reaches 13-bit codes and clears
};

void PrintTo(const RoundTrip &c, std::ostream *os) {
  *os << c.name;
}

const RoundTrip kRoundTrips[] = {
    {"Text", [] { return words(300000, 31); }, {}, true},
    {"RandomBytes", [] { return randomBytes(100000, 32); }, {}, true},
    {"LongRun", [] { return run(1 << 20, 'a'); }, {}, false},
    {"Mixed",
     [] {
       return concat({words(50000, 33), randomBytes(30000, 34), run(20000, 0)});
     },
     {},
     true},
    {"ClearsBeforeTheTableIsFull", [] { return words(60000, 35); }, {500}, false},
    {"ClearsAfterEveryCode", [] { return words(8000, 36); }, {1}, false},
    {"OneByte", [] { return Bytes{'x'}; }, {}, false},
};

class ShrinkRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(ShrinkRoundTrip, DecodesToTheOriginal) {
  const RoundTrip &c = GetParam();
  const Bytes original = c.data();
  const Shrunk shrunk = shrink(original, c.options);
  if (c.fillsTheTable) {
    ASSERT_EQ(shrunk.codeSize, 13u);
    ASSERT_GT(shrunk.clears, 0u);
  }
  for (const Chunking chunking : {Chunking{}, Chunking{1, 1}, Chunking{3, 4096}}) {
    const DecodeOutcome outcome = decode(original.size(), shrunk.bytes, chunking);
    EXPECT_EQ(statusName(outcome.status), "End");
    EXPECT_TRUE(outcome.output == original) << "pieces " << chunking.input;
    EXPECT_EQ(outcome.inputLeft, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(TestCompressor, ShrinkRoundTrip, testing::ValuesIn(kRoundTrips),
                         CaseName());

TEST(ShrinkRoundTrip, IsDamagedWhenCutAnywhere) {
  const Bytes original = words(1500, 37);
  const Bytes whole = shrink(original, {40}).bytes;
  for (size_t length = 0; length < whole.size(); ++length) {
    const DecodeOutcome outcome =
        decode(original.size(), Bytes(whole.begin(), whole.begin() + length));
    EXPECT_EQ(statusName(outcome.status), "Damaged") << "cut to " << length << " bytes";
  }
}

struct CodedCase {
  const char *name;
  std::function<void(ShrinkCodeWriter &)> write;
  std::string expected;  // empty: the stream is damaged
  uint64_t size = 0;     // declared size; 0: that of `expected`
};

void PrintTo(const CodedCase &c, std::ostream *os) {
  *os << c.name;
}

// a, b, then "ab" twice: entries 257 "ab", 258 "ba" and 259 "aba", which
// extends 257.
void abThenAbTwice(ShrinkCodeWriter &w) {
  for (uint32_t code : {uint32_t{'a'}, uint32_t{'b'}, 257u, 257u}) w.code(code);
}

const CodedCase kCoded[] = {
    {"CodeForTheEntryBeingAdded",
     [](ShrinkCodeWriter &w) {
       w.code('a');
       w.code(257);  // "a" + its own first byte
       w.code(258);  // "aa" + "a"
     },
     "aaaaaa"},
    {"WiderCodesAfterGrowing",
     [](ShrinkCodeWriter &w) {
       w.code('a');
       w.code('b');
       w.grow();
       w.code(257);
       w.grow();
       w.grow();
       w.grow();
       w.code(258);
     },
     "abab"
     "ba"},
    {"ClearKeepsEntriesOthersExtend",
     [](ShrinkCodeWriter &w) {
       abThenAbTwice(w);
       w.clear();  // frees 258 and 259; 257 stays, the next entry goes to 258
       w.code(257);
       w.code(258);
     },
     "ababab"
     "ab"
     "aba"},
    {"DeclaredSizeEndsTheDataInsideAString",
     [](ShrinkCodeWriter &w) {
       w.code('a');
       w.code('b');
       w.code(257);
       w.code(257);
     },
     "abab"
     "a",
     5},
    {"CodeFreedByAClear",
     [](ShrinkCodeWriter &w) {
       abThenAbTwice(w);
       w.clear();
       w.code(259);
     },
     "", 100},
    {"EntryThatExtendsItself",
     [](ShrinkCodeWriter &w) {
       // After the clear frees 257 and 258, 257 is both the entry being added
       // and its prefix; spelling it would never end.
       for (uint32_t code : {uint32_t{'a'}, uint32_t{'b'}, 257u}) w.code(code);
       w.clear();
       w.code(257);
       w.code(257);
     },
     "", 100},
    {"UnknownControlCode",
     [](ShrinkCodeWriter &w) {
       w.code('a');
       w.code(256);
       w.code(3);
     },
     "", 100},
    {"GrowingPastThirteenBits",
     [](ShrinkCodeWriter &w) {
       w.code('a');
       for (int i = 0; i < 5; ++i) w.grow();
       w.code('b');
     },
     "", 2},
    {"FirstCodeNotALiteral", [](ShrinkCodeWriter &w) { w.code(257); }, "", 100},
    {"CodeBeyondTheEntryBeingAdded",
     [](ShrinkCodeWriter &w) {
       w.code('a');
       w.code(258);
     },
     "", 100},
    {"EscapeAtTheEnd",
     [](ShrinkCodeWriter &w) {
       w.code('a');
       w.code(256);
     },
     "", 100},
};

class CodedShrinkStream : public testing::TestWithParam<CodedCase> {};

TEST_P(CodedShrinkStream, DecodesOrIsDamaged) {
  const CodedCase &c = GetParam();
  ShrinkCodeWriter w;
  c.write(w);
  const uint64_t size = c.size != 0 ? c.size : c.expected.size();
  for (const Chunking chunking : {Chunking{}, Chunking{1, 1}}) {
    const DecodeOutcome outcome = decode(size, w.bytes(), chunking);
    if (c.expected.empty()) {
      EXPECT_EQ(statusName(outcome.status), "Damaged");
    } else {
      EXPECT_EQ(statusName(outcome.status), "End");
      EXPECT_EQ(outcome.output, text(c.expected));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(HandBuilt, CodedShrinkStream, testing::ValuesIn(kCoded), CaseName());

TEST(ShrinkCorners, EmptyEntryEndsWithoutReadingInput) {
  const DecodeOutcome outcome = decode(0, Bytes{1, 2, 3});
  EXPECT_EQ(statusName(outcome.status), "End");
  EXPECT_TRUE(outcome.output.empty());
  EXPECT_EQ(outcome.inputLeft, 3u);
}

}  // namespace
}  // namespace codecs_test
