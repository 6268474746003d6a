// Decoders backed by the compression libraries on the system.
#pragma once

#include <cstdint>
#include <memory>

#include "Decoder.h"

namespace unzip32::codecs {

// What a decoder may use before its stream's header is known, and the floor
// of every decoder's limit: enough for every preset short of the largest
// dictionaries.
constexpr uint64_t kDecoderMemoryLimit = 48ull << 20;

// The memory a decoder needs for the stream that starts with `head` (the
// entry's first bytes, as stored in the zip), from the dictionary or window
// size the stream's header declares. Zero when the head is too short or
// malformed to tell: the decoder then meets the damage itself.
uint64_t lzmaMemoryNeed(const uint8_t *head, size_t length);
uint64_t xzMemoryNeed(const uint8_t *head, size_t length);
uint64_t zstdMemoryNeed(const uint8_t *head, size_t length);
// What decoding the blocks of a multi-threaded encoder's xz stream in
// parallel may add for each thread: a block in flight and its output (a
// block of `xz -6 -T0` is 24 MiB; at 28 MiB a thread, 8 threads decoded a
// 1 GB entry in 1.5 s with a 300 MiB peak).
constexpr uint64_t kXzParallelMemoryPerThread = 28ull << 20;
// kXzParallelMemoryPerThread for each of `threads` for a stream whose first
// block header gives its sizes (what multi-threaded encoders write, and what
// parallel decoding needs); zero for others.
uint64_t xzParallelMemory(const uint8_t *head, size_t length, unsigned threads);
// Bytes of the stream's start these functions may look at: an xz stream
// header and the largest block header.
constexpr size_t kStreamHeadBytes = 12 + 1024;

std::unique_ptr<Decoder> makeInflateDecoder();  // deflate, method 8
// Deflate from within a stream: `window` holds the `windowLength` bytes
// (at most 32 KiB) that precede, and the input starts with the last
// `bitCount` (below 8) bits of a byte, given as the low bits of `bits`.
std::unique_ptr<Decoder> makeInflateDecoderWithin(const uint8_t *window, size_t windowLength,
                                                  unsigned bitCount, uint8_t bits);
// bzip2, method 12: an entry of `compressedSize` decodes on up to `threads`
// threads where bzip2DecodesInParallel says so, within
// bzip2ParallelMemoryLimit(), otherwise on one.
std::unique_ptr<Decoder> makeBzip2Decoder(uint64_t compressedSize = 0, unsigned threads = 1);
// LZMA in zip (method 14): a 4-byte version and size header, the properties,
// then the raw stream. With `hasEndMarker` (flag bit 1) the stream ends with
// an end marker; otherwise it ends after `uncompressedSize` bytes.
// The LZMA, xz and zstd decoders refuse (as damaged) a stream that needs more
// than `memoryLimit`; the limit is never below kDecoderMemoryLimit.
std::unique_ptr<Decoder> makeLzmaDecoder(uint64_t uncompressedSize, bool hasEndMarker,
                                         uint64_t memoryLimit);
// With `threads` above 1 the xz decoder decodes the blocks of a stream whose
// block headers give their sizes on that many threads, within
// kXzParallelMemoryPerThread a thread beyond `memoryLimit`; other streams decode
// on one.
std::unique_ptr<Decoder> makeXzDecoder(uint64_t memoryLimit, unsigned threads);  // method 95
std::unique_ptr<Decoder> makeZstdDecoder(uint64_t memoryLimit);                  // method 93

}  // namespace unzip32::codecs
