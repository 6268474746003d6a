// Every decoder gives the same output however its input and output are cut
// into pieces.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>

#include "DecodeRun.h"
#include "Deflate64.h"
#include "Deflate64Writer.h"
#include "Implode.h"
#include "ImplodeWriter.h"
#include "Shrink.h"
#include "ShrinkWriter.h"
#include "TestData.h"
#include "Tokens.h"

namespace codecs_test {
namespace {

struct Fixture {
  Bytes stream;
  Bytes expected;
  std::function<std::unique_ptr<unzip32::codecs::Decoder>()> decoder;
};

struct Method {
  const char *name;
  std::function<Fixture()> make;
};

void PrintTo(const Method &m, std::ostream *os) {
  *os << m.name;
}

const Method kMethods[] = {
    {"Deflate64",
     [] {
       // Blocks of all three kinds, far matches and long lengths.
       const Bytes history = concat({words(40000, 41), randomBytes(30000, 42)});
       Deflate64Writer w;
       w.stored(Bytes(history.begin(), history.begin() + 65535), false);
       w.fixed(literals(Bytes(history.begin() + 65535, history.end())), false);
       const std::vector<Token> tokens = {match(20000, 65536), match(300, 33000), literal('!'),
                                          match(70, 1)};
       w.dynamic(tokens, true);
       return Fixture{w.bytes(), expand(tokens, history), unzip32::codecs::makeDeflate64Decoder};
     }},
    {"Implode",
     [] {
       const Bytes data = concat({words(30000, 43), run(400, 'z'), randomBytes(2000, 44)});
       const uint16_t flags = kImplode8K | kImplodeLiteralTree;
       ImplodeWriter w(flags, ImplodeTrees::skewed());
       w.tokens(findMatches(data, w.limits()));
       return Fixture{w.bytes(), data, [flags, size = data.size()] {
                        return unzip32::codecs::makeImplodeDecoder(flags, size);
                      }};
     }},
    {"Shrink",
     [] {
       const Bytes data = concat({words(150000, 45), run(20000, 'q')});
       return Fixture{shrink(data).bytes, data,
                      [size = data.size()] { return unzip32::codecs::makeShrinkDecoder(size); }};
     }},
};

const Chunking kChunkings[] = {{1, 1}, {1, 0}, {0, 1}, {2, 3}, {17, 64}, {4096, 4096}};

class PiecewiseDecoding : public testing::TestWithParam<std::tuple<Method, Chunking>> {};

TEST_P(PiecewiseDecoding, GivesTheWholeOutput) {
  const auto &[method, chunking] = GetParam();
  const Fixture f = method.make();
  auto decoder = f.decoder();
  const DecodeOutcome outcome = decodeAll(*decoder, f.stream, chunking);
  EXPECT_EQ(statusName(outcome.status), "End");
  EXPECT_TRUE(outcome.output == f.expected);
  EXPECT_EQ(outcome.inputLeft, 0u);
}

INSTANTIATE_TEST_SUITE_P(AllMethods, PiecewiseDecoding,
                         testing::Combine(testing::ValuesIn(kMethods),
                                          testing::ValuesIn(kChunkings)),
                         [](const testing::TestParamInfo<std::tuple<Method, Chunking>> &row) {
                           auto piece = [](size_t n) {
                             return n == 0 ? std::string("All") : std::to_string(n);
                           };
                           const Chunking c = std::get<1>(row.param);
                           return std::string(std::get<0>(row.param).name) + "In" + piece(c.input) +
                                  "Out" + piece(c.output);
                         });

}  // namespace
}  // namespace codecs_test
