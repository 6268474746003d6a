// Deflate64 streams built bit by bit: what each block type and the 64 KiB
// extensions decode to, and how damaged streams fail.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string_view>

#include "CaseName.h"
#include "DecodeRun.h"
#include "Decoder.h"
#include "Deflate64.h"
#include "Deflate64Writer.h"
#include "TestData.h"
#include "Tokens.h"

namespace codecs_test {
namespace {

using unzip32::codecs::DecodeStatus;

struct Stream {
  Bytes bytes;
  Bytes expected;  // the output of a sound stream
};

struct StreamCase {
  const char *name;
  std::function<Stream()> make;
};

void PrintTo(const StreamCase &c, std::ostream *os) {
  *os << c.name;
}

DecodeOutcome decode(const Bytes &stream, Chunking chunking = {}) {
  auto decoder = unzip32::codecs::makeDeflate64Decoder();
  return decodeAll(*decoder, stream, chunking);
}

// 65535 + 1 random bytes as two stored blocks: history for the far distances.
constexpr size_t kFarHistory = 65536;
Bytes farHistory() {
  return randomBytes(kFarHistory, 64);
}
void writeFarHistory(Deflate64Writer &w, const Bytes &history) {
  w.stored(Bytes(history.begin(), history.begin() + 65535), false);
  w.stored(Bytes(history.begin() + 65535, history.end()), false);
}

const StreamCase kSoundStreams[] = {
    {"StoredBlock",
     [] {
       Deflate64Writer w;
       const Bytes data = words(1000, 1);
       w.stored(data, true);
       return Stream{w.bytes(), data};
     }},
    {"EmptyStoredThenFullStoredBlock",
     [] {
       Deflate64Writer w;
       const Bytes data = randomBytes(65535, 2);
       w.stored({}, false);
       w.stored(data, true);
       return Stream{w.bytes(), data};
     }},
    {"FixedBlockWithOverlappingMatch",
     [] {
       Deflate64Writer w;
       const std::vector<Token> tokens = {literal('a'), literal('b'), match(100, 2), literal('!')};
       w.fixed(tokens, true);
       return Stream{w.bytes(), expand(tokens)};
     }},
    {"FixedBlockWithDistanceCodes30And31",
     [] {
       Deflate64Writer w;
       const Bytes history = farHistory();
       writeFarHistory(w, history);
       const std::vector<Token> tokens = {match(5, 32769), match(6, 49152), match(7, 49153),
                                          match(8, 65536), match(9, 40000), match(10, 60000)};
       w.fixed(tokens, true);
       return Stream{w.bytes(), expand(tokens, history)};
     }},
    {"DynamicBlockWithLongLengths",
     [] {
       // Code 285 covers 3 to 65538; 284 still ends at 258.
       Deflate64Writer w;
       const std::vector<Token> tokens = {literal('x'),   literal('y'),     match(65538, 2),
                                          match(3, 1),    match(258, 3),    match(259, 5),
                                          match(4000, 7), match(32768, 11), literal('z')};
       w.dynamic(tokens, true);
       return Stream{w.bytes(), expand(tokens)};
     }},
    {"DynamicBlockWithFarMatchesAndLongLengths",
     [] {
       Deflate64Writer w;
       const Bytes history = farHistory();
       writeFarHistory(w, history);
       const std::vector<Token> tokens = {match(65538, 65536), match(300, 32769),
                                          match(1000, 49153)};
       w.dynamic(tokens, true);
       return Stream{w.bytes(), expand(tokens, history)};
     }},
    {"DynamicHeaderWithoutRunLengthCodes",
     [] {
       Deflate64Writer w;
       DynamicCodes codes = DynamicCodes::everySymbol();
       codes.runLengths = false;
       const std::vector<Token> tokens = literals(words(300, 3));
       w.dynamic(tokens, true, codes);
       return Stream{w.bytes(), expand(tokens)};
     }},
    {"DynamicBlockWithOneDistanceCode",
     [] {
       // A lone distance code is one bit long; the runs of zero lengths
       // around it take codes 17 and 18.
       Deflate64Writer w;
       DynamicCodes codes = DynamicCodes::everySymbol();
       codes.distance.assign(32, 0);
       codes.distance[3] = 1;
       const std::vector<Token> tokens = {literal('q'), literal('r'), literal('s'), literal('t'),
                                          match(50, 4)};
       w.dynamic(tokens, true, codes);
       return Stream{w.bytes(), expand(tokens)};
     }},
    {"BlocksOfEveryTypeWithMatchesAcrossThem",
     [] {
       Deflate64Writer w;
       const Bytes first = words(5000, 4);
       w.stored(first, false);
       const std::vector<Token> second = {match(200, 4000), literal('#'), match(40, 1)};
       w.fixed(second, false);
       const std::vector<Token> third = {match(258, 5100), match(1000, 241)};
       w.dynamic(third, true);
       Bytes expected = expand(second, first);
       expected = expand(third, expected);
       return Stream{w.bytes(), expected};
     }},
    {"MatchesFromExpandedHistory",
     [] {
       Deflate64Writer w;
       const std::vector<Token> tokens = {literal(1), match(65538, 1), match(5000, 1),
                                          match(3, 65536)};
       w.dynamic(tokens, true);
       return Stream{w.bytes(), expand(tokens)};
     }},
};

class SoundDeflate64Stream : public testing::TestWithParam<StreamCase> {};

TEST_P(SoundDeflate64Stream, DecodesToItsData) {
  const Stream s = GetParam().make();
  const DecodeOutcome outcome = decode(s.bytes);
  EXPECT_EQ(statusName(outcome.status), "End");
  EXPECT_EQ(outcome.output, s.expected);
  EXPECT_EQ(outcome.inputLeft, 0u);
}

TEST_P(SoundDeflate64Stream, DecodesTheSameInOneBytePieces) {
  const Stream s = GetParam().make();
  const DecodeOutcome outcome = decode(s.bytes, Chunking{1, 7});
  EXPECT_EQ(statusName(outcome.status), "End");
  EXPECT_EQ(outcome.output, s.expected);
}

TEST_P(SoundDeflate64Stream, LeavesBytesAfterTheStreamUnread) {
  Stream s = GetParam().make();
  s.bytes.insert(s.bytes.end(), {'P', 'K', 3, 4});
  const DecodeOutcome outcome = decode(s.bytes);
  EXPECT_EQ(statusName(outcome.status), "End");
  EXPECT_EQ(outcome.output, s.expected);
  EXPECT_EQ(outcome.inputLeft, 4u);
}

INSTANTIATE_TEST_SUITE_P(HandBuilt, SoundDeflate64Stream, testing::ValuesIn(kSoundStreams),
                         CaseName());

// Streams cut short anywhere fail, never end early or hang.
class TruncatedDeflate64Stream : public testing::TestWithParam<StreamCase> {};

TEST_P(TruncatedDeflate64Stream, IsDamagedAtEveryLength) {
  const Bytes whole = GetParam().make().bytes;
  ASSERT_LT(whole.size(), 3000u) << "keep truncation fixtures small";
  for (size_t length = 0; length < whole.size(); ++length) {
    const DecodeOutcome outcome = decode(Bytes(whole.begin(), whole.begin() + length));
    EXPECT_EQ(statusName(outcome.status), "Damaged") << "cut to " << length << " bytes";
  }
}

std::vector<StreamCase> soundStreams(std::initializer_list<std::string_view> names) {
  std::vector<StreamCase> picked;
  for (const StreamCase &c : kSoundStreams) {
    if (std::find(names.begin(), names.end(), c.name) != names.end()) picked.push_back(c);
  }
  return picked;
}

INSTANTIATE_TEST_SUITE_P(HandBuilt, TruncatedDeflate64Stream,
                         testing::ValuesIn(soundStreams(
                             {"StoredBlock", "FixedBlockWithOverlappingMatch",
                              "DynamicBlockWithLongLengths", "DynamicBlockWithOneDistanceCode"})),
                         CaseName());

struct DamagedCase {
  const char *name;
  std::function<Bytes()> make;
};

void PrintTo(const DamagedCase &c, std::ostream *os) {
  *os << c.name;
}

DynamicCodes withLiteralLength(unsigned symbol, uint8_t length) {
  DynamicCodes codes = DynamicCodes::everySymbol();
  codes.literalLength[symbol] = length;
  return codes;
}

// A final block that would decode if its codes were accepted.
Bytes wholeBlock(const DynamicCodes &codes) {
  Deflate64Writer w;
  w.dynamic({literal('a'), literal('b'), match(10, 2), literal(1)}, true, codes);
  return w.bytes();
}

const DamagedCase kDamagedStreams[] = {
    {"ReservedBlockType",
     [] {
       Deflate64Writer w;
       w.bits().bits(1, 1);
       w.bits().bits(3, 2);
       return w.bytes();
     }},
    {"StoredLengthComplementWrong",
     [] {
       Deflate64Writer w;
       w.bits().bits(1, 3);
       w.bits().alignToByte();
       w.bits().bits(5, 16);
       w.bits().bits(0xFFFB, 16);
       for (uint32_t b : {1, 2, 3, 4, 5}) w.bits().bits(b, 8);
       return w.bytes();
     }},
    {"NoFinalBlock",
     [] {
       Deflate64Writer w;
       w.stored(words(100, 5), false);
       w.fixed(literals({'a', 'b'}), false);
       return w.bytes();
     }},
    {"TooManyLiteralLengthCodes",
     [] {
       Deflate64Writer w;
       w.bits().bits(0b101, 3);
       w.bits().bits(30, 5);  // 287 codes
       w.bits().bits(31, 5);
       w.bits().bits(15, 4);
       for (int i = 0; i < 19; ++i) w.bits().bits(i < 13 ? 4 : 5, 3);
       return w.bytes();
     }},
    {"CodeLengthCodeOversubscribed",
     [] {
       Deflate64Writer w;
       w.bits().bits(0b101, 3);
       w.bits().bits(29, 5);
       w.bits().bits(31, 5);
       w.bits().bits(15, 4);
       // One code of 3 bits where a 4-bit one fits: 1/16 more than the space holds.
       for (int i = 0; i < 19; ++i) w.bits().bits(i == 3 ? 3 : i < 13 ? 4 : 5, 3);
       return w.bytes();
     }},
    {"CodeLengthCodeIncomplete",
     [] {
       // Symbol 0 of the code-length code, which the lengths never use, left out.
       DynamicCodes codes = DynamicCodes::everySymbol();
       codes.codeLength[0] = 0;
       return wholeBlock(codes);
     }},
    {"UnusedCodeOfALoneCodeLengthCode",
     [] {
       // Symbol 0 alone has a code, "0"; a 1 starts no code. Eleven code
       // lengths put the first code-length code 6 bits before a byte's end.
       Deflate64Writer w;
       w.bits().bits(0b101, 3);
       w.bits().bits(29, 5);
       w.bits().bits(31, 5);
       w.bits().bits(7, 4);
       for (int i = 0; i < 11; ++i) w.bits().bits(i == 3 ? 1 : 0, 3);
       for (int i = 0; i < 40; ++i) w.bits().bits(0xFF, 8);
       return w.bytes();
     }},
    {"RepeatWithNoPreviousLength",
     [] {
       Deflate64Writer w;
       DynamicCodes codes = DynamicCodes::everySymbol();
       w.bits().bits(0b101, 3);
       w.bits().bits(29, 5);
       w.bits().bits(31, 5);
       w.bits().bits(15, 4);
       const uint8_t order[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
       for (uint8_t s : order) w.bits().bits(codes.codeLength[s], 3);
       const auto values = canonicalCodes(codes.codeLength);
       w.bits().code(values[16], codes.codeLength[16]);
       w.bits().bits(0, 2);
       return w.bytes();
     }},
    {"RepeatPastTheLastLength",
     [] {
       // 257 + 1 lengths, spelled as one length and two runs of 138 zeros.
       Deflate64Writer w;
       const DynamicCodes codes = DynamicCodes::everySymbol();
       w.bits().bits(0b101, 3);
       w.bits().bits(0, 5);
       w.bits().bits(0, 5);
       w.bits().bits(15, 4);
       const uint8_t order[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
       for (uint8_t s : order) w.bits().bits(codes.codeLength[s], 3);
       const auto values = canonicalCodes(codes.codeLength);
       auto put = [&](unsigned symbol) { w.bits().code(values[symbol], codes.codeLength[symbol]); };
       put(1);
       put(18);
       w.bits().bits(127, 7);
       put(18);
       w.bits().bits(127, 7);
       return w.bytes();
     }},
    {"NoEndOfBlockCode",
     [] {
       // A complete code, but without symbol 256.
       DynamicCodes codes = withLiteralLength(256, 0);
       codes.literalLength[257] = 8;
       Deflate64Writer w;
       w.dynamicHeader(codes, true);
       return w.bytes();
     }},
    {"LiteralLengthCodeOversubscribed",
     [] {
       Deflate64Writer w;
       w.dynamicHeader(withLiteralLength(0, 7), true);
       return w.bytes();
     }},
    {"LiteralLengthCodeIncomplete", [] { return wholeBlock(withLiteralLength(0, 10)); }},
    {"DistanceCodeIncomplete",
     [] {
       DynamicCodes codes = DynamicCodes::everySymbol();
       codes.distance[7] = 6;
       return wholeBlock(codes);
     }},
    {"DistanceCodeOversubscribed",
     [] {
       Deflate64Writer w;
       DynamicCodes codes = DynamicCodes::everySymbol();
       codes.distance[7] = 4;
       w.dynamicHeader(codes, true);
       return w.bytes();
     }},
    {"FixedCodeLengthSymbol286",
     [] {
       Deflate64Writer w;
       w.fixedHeader(true);
       w.literalLengthSymbol('a');
       w.literalLengthSymbol(286);
       w.bits().bits(0, 5);
       w.endBlock();
       return w.bytes();
     }},
    {"FixedCodeLengthSymbol287",
     [] {
       Deflate64Writer w;
       w.fixedHeader(true);
       w.literalLengthSymbol('a');
       w.literalLengthSymbol(287);
       w.bits().bits(0, 5);
       w.endBlock();
       return w.bytes();
     }},
    {"MatchWithNoDistanceCodes",
     [] {
       Deflate64Writer w;
       DynamicCodes codes = DynamicCodes::everySymbol();
       codes.distance.assign(1, 0);
       w.dynamicHeader(codes, true);
       w.literalLengthSymbol('a');
       w.literalLengthSymbol(257);
       w.bits().bits(0, 16);
       return w.bytes();
     }},
    {"UnusedCodeOfALoneDistanceCode",
     [] {
       Deflate64Writer w;
       DynamicCodes codes = DynamicCodes::everySymbol();
       codes.distance.assign(32, 0);
       codes.distance[0] = 1;
       w.dynamicHeader(codes, true);
       w.literalLengthSymbol('a');
       w.literalLengthSymbol(257);
       w.bits().bits(0xFFFF, 16);  // the lone code is 0; 1 is no code
       return w.bytes();
     }},
    {"DistanceBeforeTheStart",
     [] {
       Deflate64Writer w;
       w.fixed({literal('a'), match(3, 2)}, true);
       return w.bytes();
     }},
    {"FarDistanceBeforeTheStart",
     [] {
       Deflate64Writer w;
       w.stored(randomBytes(32768, 6), false);
       w.fixed({match(3, 32769)}, true);
       return w.bytes();
     }},
    {"LongestDistanceBeforeTheStart",
     [] {
       Deflate64Writer w;
       w.stored(randomBytes(65535, 7), false);
       w.fixed({match(3, 65536)}, true);
       return w.bytes();
     }},
};

class DamagedDeflate64Stream : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedDeflate64Stream, IsReportedDamaged) {
  const Bytes stream = GetParam().make();
  EXPECT_EQ(statusName(decode(stream).status), "Damaged");
  // The same in pieces, with the input's end announced only at the last one.
  EXPECT_EQ(statusName(decode(stream, Chunking{1, 3}).status), "Damaged");
  EXPECT_EQ(statusName(decode(stream, Chunking{16, 0}).status), "Damaged");
}

TEST_P(DamagedDeflate64Stream, StaysDamagedWhenCalledAgain) {
  auto decoder = unzip32::codecs::makeDeflate64Decoder();
  const Bytes stream = GetParam().make();
  ASSERT_EQ(statusName(decodeAll(*decoder, stream).status), "Damaged");
  const Bytes sound = [] {
    Deflate64Writer w;
    w.stored({1, 2, 3}, true);
    return w.bytes();
  }();
  EXPECT_EQ(statusName(decodeAll(*decoder, sound).status), "Damaged");
}

INSTANTIATE_TEST_SUITE_P(HandBuilt, DamagedDeflate64Stream, testing::ValuesIn(kDamagedStreams),
                         CaseName());

}  // namespace
}  // namespace codecs_test
