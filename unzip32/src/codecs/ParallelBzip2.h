// A bzip2 decoder that decodes the blocks of a stream on several threads
// and writes their output in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Decoder.h"

namespace unzip32::codecs {

// Entries with less compressed data than this hold a few blocks only and
// decode on one thread.
constexpr uint64_t kBzip2ParallelFrom = 4u << 20;
// The parallel decoder starts at most this many threads.
constexpr unsigned kBzip2MaxThreads = 8;

// Whether makeBzip2Decoder decodes an entry of `compressedSize` bytes on
// more than one of `threads` threads.
bool bzip2DecodesInParallel(uint64_t compressedSize, unsigned threads);

// The most the parallel decoder holds on kBzip2MaxThreads threads: the
// blocks' input, libbz2's tables for each thread and the decoded output not
// yet written.
uint64_t bzip2ParallelMemoryLimit();
// bzip2ParallelMemoryLimit() for an entry that decodes in parallel, zero
// for others; `head` is not needed.
uint64_t bzip2ParallelMemory(const uint8_t *head, size_t length, uint64_t compressedSize);

// Decodes a run of bzip2 streams (as the single-thread decoder does: a
// stream follows another when its header does) on up to `threads` threads.
std::unique_ptr<Decoder> makeParallelBzip2Decoder(unsigned threads);

}  // namespace unzip32::codecs
