// One large raw deflate stream cut into runs that threads decode each at
// its own place. First a scan on several threads: each chunk of compressed
// bytes is decoded from the first block start in it with the window before
// it unknown (MarkerInflate), keeping only where it ends, how much it makes
// and its last 32 KiB. In order, the chunks are chained and their windows
// resolved, which gives every run its start bit, its output's offset and
// size, and the window before it. Then ISA-L decodes each run from its bit
// with its window, in small pieces: nothing holds a chunk's whole output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Decoder.h"

namespace unzip32::codecs {

struct DeflateRun {
  uint64_t startBit = 0;  // of its first block, from the stream's start
  uint64_t outputOffset = 0;
  uint64_t outputSize = 0;
  std::vector<uint8_t> window;  // the up to 32 KiB of output before it
};

struct DeflateLayout {
  std::vector<DeflateRun> runs;
};

// Reads `length` bytes at `offset` from the stream's start; raises what the
// read raises.
using DeflateReader = std::function<void(uint64_t offset, uint8_t *data, size_t length)>;

// How the scan went, for tests and measurements.
struct DeflateScanCounts {
  uint64_t chunks = 0;     // scanned on the threads
  uint64_t rescanned = 0;  // scanned again from where the chain was
};

// The compressed bytes each thread scans at a time.
constexpr size_t kDeflateScanChunk = size_t{1} << 20;

// The runs of a stream of `streamSize` bytes that decodes to `outputSize`
// bytes, scanned on `threads` threads. None, with nothing but the scan
// done, for a stream of one chunk, or one that does not end its last block
// where `outputSize` says, is damaged, has a block longer than a chunk or
// a reference before its start, or whose chunks' starts the threads miss
// several times in a row (fixed Huffman blocks): the stream decoder decodes
// and judges those. `checkpoint` is called on the calling thread between
// chunks and may raise to stop the scan.
std::optional<DeflateLayout> readDeflateLayout(const DeflateReader &read, uint64_t streamSize,
                                               uint64_t outputSize, unsigned threads,
                                               const std::function<void()> &checkpoint,
                                               size_t chunkSize = kDeflateScanChunk,
                                               DeflateScanCounts *counts = nullptr);

// Hands `run`'s output to `put` in pieces. End when all of it was handed
// over, Damaged when ISA-L finds the run damaged or short, or More when
// `put` returned false.
using DeflatePut = std::function<bool(const uint8_t *data, size_t length)>;
DecodeStatus decodeDeflateRun(const DeflateRun &run, uint64_t streamSize, const DeflateReader &read,
                              const DeflatePut &put);

}  // namespace unzip32::codecs
