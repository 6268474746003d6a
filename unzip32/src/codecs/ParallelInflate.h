// A raw deflate decoder that decodes one stream on several threads and
// hands its output over in order, for sinks that take bytes only in order:
// a file is written in runs at their offsets instead (DeflateChunks).
//
// The stream is cut into chunks of compressed bytes. A worker finds the
// first block start in each chunk by trial decoding and decodes from there
// with the 32 KiB before it unknown (MarkerInflate). In order, each chunk is
// taken only if it starts where the chunk before it ended; its markers are
// then replaced from the known window. A chunk that starts elsewhere is
// decoded again from the right place with the window known. Where anything
// else goes wrong, ISA-L decodes the rest of the stream from the last point
// known good, so a damaged stream is judged as the single stream judges it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Decoder.h"

namespace unzip32::codecs {

// The compressed bytes of one chunk on `threads` threads. With many threads
// many chunks are in flight, each holding its output: smaller ones keep
// that down, and the threads still keep up with the writing. With few,
// larger ones spend less on finding each chunk's start.
size_t parallelInflateChunk(unsigned threads);
// Whether an entry of `compressedSize` bytes decodes on `threads` threads,
// in order or in runs, rather than as ISA-L's one stream. Smaller entries
// gain little; on fewer threads the one stream is faster, as decoding in
// parallel decodes with a slower decoder first (2 GB: one stream 1.5-2.0 s;
// in parallel 2.2 s on two threads, 1.5 s on three, 1.1 s on four).
bool inflatesInParallel(uint64_t compressedSize, unsigned threads);

// The most memory the decoder holds: its chunks in flight with their input
// and output, and the chunk being handed out.
uint64_t parallelInflateMemory(unsigned threads);
uint64_t parallelInflateMemory(unsigned threads, size_t chunkSize);

// How the decoder's chunks went, for tests and measurements.
struct ParallelInflateCounts {
  uint64_t trials = 0;            // chunks taken as their worker decoded them
  uint64_t redone = 0;            // chunks decoded again from where the stream was
  bool singleStreamTail = false;  // the rest of the stream went through ISA-L
};

// `counts`, when given, must outlive the decoder.
std::unique_ptr<Decoder> makeParallelInflateDecoder(unsigned threads);
std::unique_ptr<Decoder> makeParallelInflateDecoder(unsigned threads, size_t chunkSize,
                                                    ParallelInflateCounts *counts = nullptr);

}  // namespace unzip32::codecs
