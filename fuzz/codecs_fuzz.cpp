// libFuzzer target for the Deflate64, Implode, Shrink and PPMd decoders,
// the parallel bzip2 and deflate decoders, xz streams decoded block by
// block, and deflate streams decoded in runs from a scan.
//
// Input: a byte choosing the decoder (ignored when CODECS_FUZZ_METHOD is set
// to deflate64, implode, shrink, ppmd, bzip2 or inflate), a byte giving the
// piece sizes and the Implode flags, two bytes of declared size (little
// endian; for inflate, its low 3 bits give the chunk size), then the stream.
// PPMd streams declaring a model beyond kPpmdModelLimit are refused at once:
// inputs this small never fill more, and under the sanitizers each
// allocation of the largest model (256 MiB) costs a third of a second.
// Besides what the sanitizers catch, it stops on any breach of the decoding
// contract: More with both input and room left, pointers that disagree with
// the counts, output past the declared size, an End short of it; for bzip2,
// any answer or output other than libbz2's alone (whose output before damage
// may run further); and for the parallel deflate decoder, an answer other
// than ISA-L's single stream's. With CODECS_FUZZ_METHOD=xzblocks the stream
// (after the same four bytes) is read as an xz stream by its index, its
// blocks decoded one at a time, and the result held to liblzma's stream
// decoder's. With CODECS_FUZZ_METHOD=deflateruns the stream (after the same
// four bytes, the inflate seeds' form) is scanned into runs, the runs decoded
// last first, and the result held to ISA-L's single stream's.

#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Deflate64.h"
#include "DeflateChunks.h"
#include "Implode.h"
#include "LibraryDecoders.h"
#include "ParallelBzip2.h"
#include "ParallelInflate.h"
#include "Ppmd.h"
#include "Shrink.h"
#include "XzBlocks.h"

namespace {

using unzip32::codecs::Decoder;
using unzip32::codecs::DecodeStatus;

enum class Method { Deflate64, Implode, Shrink, Ppmd, Bzip2, Inflate, XzBlocks, DeflateRuns, Any };
Method onlyMethod = Method::Any;

// Deflate64 turns a few bytes into megabytes; past this the run stops early.
constexpr size_t kOutputCap = size_t{4} << 20;
constexpr uint64_t kPpmdModelLimit = uint64_t{4} << 20;

[[noreturn]] void breach(const char *what) {
  std::fprintf(stderr, "decoder contract broken: %s\n", what);
  std::abort();
}

size_t pieceSize(unsigned selector, size_t whole) {
  return selector == 0 ? whole : size_t{1} << (selector - 1);
}

// What libbz2 alone makes of the stream, up to kOutputCap and a little more.
DecodeStatus singleBzip2(const uint8_t *stream, size_t size, std::vector<uint8_t> &output) {
  auto decoder = unzip32::codecs::makeBzip2Decoder();
  std::vector<uint8_t> out(size_t{64} << 10);
  for (;;) {
    uint8_t *o = out.data();
    size_t outLeft = out.size();
    const DecodeStatus status = decoder->decode(stream, size, true, o, outLeft);
    output.insert(output.end(), out.data(), o);
    if (status != DecodeStatus::More || output.size() > kOutputCap) return status;
  }
}

// ISA-L on the whole stream at once, as the engine decodes one thread's
// entry: its answer, More beyond the cap.
DecodeStatus singleInflate(const uint8_t *stream, size_t size, std::vector<uint8_t> &expected) {
  // Kept from run to run: clearing megabytes each run would cost the most.
  static std::vector<uint8_t> buffer(kOutputCap + 1);
  auto single = unzip32::codecs::makeInflateDecoder();
  const uint8_t *in = stream;
  size_t inLeft = size;
  uint8_t *o = buffer.data();
  size_t outLeft = buffer.size();
  const DecodeStatus want = single->decode(in, inLeft, true, o, outLeft);
  expected.assign(buffer.data(), o);
  return want;
}

void compareWithSingleStream(const uint8_t *stream, size_t size, DecodeStatus status,
                             const std::vector<uint8_t> &output) {
  std::vector<uint8_t> expected;
  const DecodeStatus want = singleInflate(stream, size, expected);
  if (want == DecodeStatus::More) return;  // beyond the cap
  if (want == DecodeStatus::End && (status != DecodeStatus::End || output != expected))
    breach("the parallel inflater's output differs from the single stream's");
  if (want == DecodeStatus::Damaged && status != DecodeStatus::Damaged)
    breach("the parallel inflater decodes a stream ISA-L finds damaged");
}

// Inputs this small that decode to more are not compared; a buffer of this
// size, kept from run to run, keeps each run quick.
constexpr size_t kXzOutputCap = size_t{256} << 10;

// liblzma's stream decoder on the whole stream: End with its output, or not.
bool singleXz(const uint8_t *stream, size_t size, std::vector<uint8_t> &output) {
  static std::vector<uint8_t> buffer(kXzOutputCap + 1);
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&s, uint64_t{64} << 20, 0) != LZMA_OK) breach("xz decoder");
  s.next_in = stream;
  s.avail_in = size;
  s.next_out = buffer.data();
  s.avail_out = buffer.size();
  const lzma_ret rc = lzma_code(&s, LZMA_FINISH);
  output.assign(buffer.data(), s.next_out);
  lzma_end(&s);
  return rc == LZMA_STREAM_END;
}

// The blocks decoded one at a time, on two decoders in turn so that each
// keeps a dictionary from an earlier block, against the stream decoder.
void checkXzBlocks(const uint8_t *stream, size_t size) {
  std::vector<uint8_t> expected;
  const bool ends = singleXz(stream, size, expected);
  if (expected.size() > kXzOutputCap) return;
  const unzip32::codecs::XzReader read = [&](uint64_t offset, uint8_t *data, size_t length) {
    if (offset > size || length > size - offset) breach("xz blocks: a read past the stream");
    std::memcpy(data, stream + offset, length);
  };
  const auto layout = unzip32::codecs::readXzLayout(read, size, expected.size());
  if (!layout) return;
  unzip32::codecs::XzBlockDecoder decoders[2] = {unzip32::codecs::XzBlockDecoder(64u << 20),
                                                 unzip32::codecs::XzBlockDecoder(64u << 20)};
  std::vector<uint8_t> made(expected.size());
  bool whole = true;
  for (size_t i = 0; i < layout->blocks.size() && whole; ++i) {
    const unzip32::codecs::XzBlock &block = layout->blocks[i];
    size_t at = 0;
    const DecodeStatus status =
        decoders[i % 2].decode(*layout, block, read, [&](const uint8_t *data, size_t length) {
          if (block.outputOffset + at + length > made.size() || at + length > block.outputSize)
            breach("xz blocks: output past the block's size");
          std::memcpy(made.data() + block.outputOffset + at, data, length);
          at += length;
          return true;
        });
    whole = status == DecodeStatus::End;
    if (whole && at != block.outputSize) breach("xz blocks: End short of the block's size");
  }
  if (whole && !ends) breach("xz blocks: decodes a stream liblzma finds damaged");
  if (ends && !whole) breach("xz blocks: refuses a stream liblzma decodes");
  if (whole && made != expected) breach("xz blocks: other output than liblzma's");
}

// The stream scanned into runs with chunks of `chunkSize` on two threads,
// the runs decoded last first, against ISA-L's single stream; a damaged
// stream is scanned for the size `declared`.
void checkDeflateRuns(const uint8_t *stream, size_t size, size_t chunkSize, uint64_t declared) {
  std::vector<uint8_t> expected;
  const DecodeStatus want = singleInflate(stream, size, expected);
  if (want == DecodeStatus::More) return;  // beyond the cap
  const uint64_t outputSize = want == DecodeStatus::End ? expected.size() : declared;
  const unzip32::codecs::DeflateReader read = [&](uint64_t offset, uint8_t *data, size_t length) {
    if (offset > size || length > size - offset) breach("deflate runs: a read past the stream");
    std::memcpy(data, stream + offset, length);
  };
  const auto layout = unzip32::codecs::readDeflateLayout(
      read, size, outputSize, 2, [] {}, chunkSize);
  if (!layout) return;
  std::vector<uint8_t> made(static_cast<size_t>(outputSize));
  bool whole = true;
  for (size_t i = layout->runs.size(); i-- > 0 && whole;) {
    const unzip32::codecs::DeflateRun &run = layout->runs[i];
    uint64_t at = 0;
    const DecodeStatus status =
        unzip32::codecs::decodeDeflateRun(run, size, read, [&](const uint8_t *data, size_t length) {
          if (run.outputOffset + at + length > made.size() || at + length > run.outputSize)
            breach("deflate runs: output past the run's size");
          std::memcpy(made.data() + run.outputOffset + at, data, length);
          at += length;
          return true;
        });
    whole = status == DecodeStatus::End;
    if (whole && at != run.outputSize) breach("deflate runs: End short of the run's size");
  }
  if (whole && want != DecodeStatus::End) breach("deflate runs: decode a stream ISA-L refuses");
  if (want == DecodeStatus::End && !whole) breach("deflate runs: refuse a stream ISA-L decodes");
  if (whole && made != expected) breach("deflate runs: other output than ISA-L's");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (const char *m = std::getenv("CODECS_FUZZ_METHOD")) {
    if (std::strcmp(m, "deflate64") == 0) onlyMethod = Method::Deflate64;
    if (std::strcmp(m, "implode") == 0) onlyMethod = Method::Implode;
    if (std::strcmp(m, "shrink") == 0) onlyMethod = Method::Shrink;
    if (std::strcmp(m, "ppmd") == 0) onlyMethod = Method::Ppmd;
    if (std::strcmp(m, "bzip2") == 0) onlyMethod = Method::Bzip2;
    if (std::strcmp(m, "inflate") == 0) onlyMethod = Method::Inflate;
    if (std::strcmp(m, "xzblocks") == 0) onlyMethod = Method::XzBlocks;
    if (std::strcmp(m, "deflateruns") == 0) onlyMethod = Method::DeflateRuns;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  const Method method = onlyMethod != Method::Any ? onlyMethod : static_cast<Method>(data[0] % 6);
  const uint8_t shape = data[1];
  const uint64_t declared = data[2] | uint64_t{data[3]} << 8;
  const uint16_t implodeFlags = static_cast<uint16_t>((shape >> 5) & 6);
  const uint8_t *stream = data + 4;
  const size_t streamSize = size - 4;
  const size_t inPiece = pieceSize(shape & 7, streamSize);
  const size_t outPiece = pieceSize((shape >> 3) & 3, size_t{64} << 10);

  if (method == Method::XzBlocks) {
    checkXzBlocks(stream, streamSize);
    return 0;
  }
  if (method == Method::DeflateRuns) {
    checkDeflateRuns(stream, streamSize, size_t{64} << (declared & 7), declared);
    return 0;
  }
  std::unique_ptr<Decoder> decoder;
  switch (method) {
    case Method::Deflate64:
      decoder = unzip32::codecs::makeDeflate64Decoder();
      break;
    case Method::Implode:
      decoder = unzip32::codecs::makeImplodeDecoder(implodeFlags, declared);
      break;
    case Method::Ppmd:
      decoder = unzip32::codecs::makePpmdDecoder(declared, kPpmdModelLimit);
      break;
    case Method::Bzip2:
      decoder = unzip32::codecs::makeParallelBzip2Decoder(3);
      break;
    case Method::Inflate:
      decoder = unzip32::codecs::makeParallelInflateDecoder(2, size_t{64} << (declared & 7));
      break;
    case Method::Shrink:
    case Method::XzBlocks:
    case Method::DeflateRuns:
    case Method::Any:
      decoder = unzip32::codecs::makeShrinkDecoder(declared);
      break;
  }
  if (!decoder) breach("no decoder");
  const bool sized =
      method != Method::Deflate64 && method != Method::Bzip2 && method != Method::Inflate;

  std::vector<uint8_t> out(outPiece);
  std::vector<uint8_t> made;  // all output, for the comparison
  DecodeStatus last = DecodeStatus::More;
  size_t offered = 0;
  size_t pending = 0;
  size_t produced = 0;
  for (;;) {
    if (pending == 0) {
      const size_t piece = std::min(inPiece, streamSize - offered);
      offered += piece;
      pending = piece;
    }
    const bool inputEnds = offered == streamSize;
    const uint8_t *in = stream + (offered - pending);
    const uint8_t *inBefore = in;
    size_t inLeft = pending;
    uint8_t *o = out.data();
    size_t outLeft = out.size();
    const DecodeStatus status = decoder->decode(in, inLeft, inputEnds, o, outLeft);
    if (in != inBefore + (pending - inLeft) || inLeft > pending) breach("input pointer");
    if (o != out.data() + (out.size() - outLeft) || outLeft > out.size()) breach("output pointer");
    const size_t madeNow = out.size() - outLeft;
    produced += madeNow;
    last = status;
    if (method == Method::Bzip2 || method == Method::Inflate)
      made.insert(made.end(), out.data(), out.data() + madeNow);
    if (sized && produced > declared) breach("output past the declared size");
    if (status == DecodeStatus::End) {
      if (sized && produced != declared) breach("End short of the declared size");
      break;
    }
    if (status != DecodeStatus::More) break;
    if (inLeft != 0 && outLeft != 0) breach("More with input and room left");
    if (inLeft == 0 && inputEnds && madeNow == 0) breach("More without progress at the end");
    pending = inLeft;
    if (produced > kOutputCap) return 0;
  }
  if (method == Method::Bzip2 && produced <= kOutputCap) {
    std::vector<uint8_t> reference;
    const DecodeStatus expected = singleBzip2(stream, streamSize, reference);
    if (reference.size() <= kOutputCap) {
      if (last != expected) breach("bzip2: another answer than libbz2's");
      if (expected == DecodeStatus::End
              ? made != reference
              : made.size() > reference.size() ||
                    !std::equal(made.begin(), made.end(), reference.begin()))
        breach("bzip2: other output than libbz2's");
    }
  }
  if (method == Method::Inflate) compareWithSingleStream(stream, streamSize, last, made);
  return 0;
}
