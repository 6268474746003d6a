// Inputs the fuzz target once failed on, kept in its input layout: a byte
// choosing the decoder (0 Deflate64, 1 Implode, 2 Shrink, 3 PPMd, 4 bzip2 in
// parallel, 5 deflate on several threads, the low 3 bits of the size giving
// its chunk), a byte giving the piece sizes (bits 0-2 input, 3-4 output: 0
// whole, n: 2^(n-1) bytes) and the Implode flags (bits 6-7 as flag bits 1-2),
// the declared size in two bytes little endian, then the stream.

#include <gtest/gtest.h>

#include <filesystem>

#include "CaseName.h"
#include "DecodeRun.h"
#include "Deflate64.h"
#include "Implode.h"
#include "ParallelBzip2.h"
#include "ParallelInflate.h"
#include "Ppmd.h"
#include "Shrink.h"
#include "TestData.h"

namespace codecs_test {
namespace {

struct Regression {
  const char *name;
  const char *file;
  const char *status;  // what the decoder must answer
};

void PrintTo(const Regression &r, std::ostream *os) {
  *os << r.name;
}

const Regression kRegressions[] = {
    // A lone one-bit code-length code and a 1 bit after it, the input in
    // 64-byte pieces: the decoder asked for more input it already had.
    {"Deflate64UnusedCodeLengthCodeInPieces", "deflate64-unused-code-length-code-in-pieces.fuzz",
     "Damaged"},
    // A final dynamic block whose literal code zlib refuses and ISA-L reads as
    // an empty block: the parallel inflater answers as the single stream does.
    {"InflateLiteralCodeZlibRefuses", "inflate-literal-code-zlib-refuses.fuzz", "End"},
};

size_t pieceSize(unsigned selector) {
  return selector == 0 ? 0 : size_t{1} << (selector - 1);
}

class FuzzRegression : public testing::TestWithParam<Regression> {};

TEST_P(FuzzRegression, KeepsTheDecodingContract) {
  const Bytes input = readFile(std::filesystem::path(CODECS_REGRESSION_DIR) / GetParam().file);
  ASSERT_GE(input.size(), 4u);
  const uint8_t shape = input[1];
  const uint64_t size = input[2] | uint64_t{input[3]} << 8;
  std::unique_ptr<unzip32::codecs::Decoder> decoder;
  switch (input[0] % 6) {
    case 0:
      decoder = unzip32::codecs::makeDeflate64Decoder();
      break;
    case 1:
      decoder = unzip32::codecs::makeImplodeDecoder(static_cast<uint16_t>((shape >> 5) & 6), size);
      break;
    case 2:
      decoder = unzip32::codecs::makeShrinkDecoder(size);
      break;
    case 3:
      decoder = unzip32::codecs::makePpmdDecoder(size, uint64_t{256} << 20);
      break;
    case 4:
      decoder = unzip32::codecs::makeParallelBzip2Decoder(3);
      break;
    default:
      decoder = unzip32::codecs::makeParallelInflateDecoder(2, size_t{64} << (size & 7));
      break;
  }
  const Bytes stream(input.begin() + 4, input.end());
  const Chunking chunking{pieceSize(shape & 7), pieceSize((shape >> 3) & 3)};
  const DecodeOutcome outcome = decodeAll(*decoder, stream, chunking);
  EXPECT_EQ(statusName(outcome.status), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Found, FuzzRegression, testing::ValuesIn(kRegressions), CaseName());

}  // namespace
}  // namespace codecs_test
