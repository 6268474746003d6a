// Compresses data the way each zip method stores it, with the reference libraries.
#pragma once

#include <cstdint>
#include <string>

namespace ziptest {

// Compression methods as numbered in the zip format.
enum Method : uint16_t {
  kStored = 0,
  kShrunk = 1,
  kImploded = 6,
  kDeflated = 8,
  kDeflate64 = 9,
  kBzip2 = 12,
  kLzma = 14,
  kZstd = 93,
  kXz = 95,
  kPpmd = 98,
};

// The bytes a zip entry of `method` stores for `data`: raw deflate, a bzip2
// stream, the zip LZMA layout (version, properties size, properties, raw
// LZMA1 with an end marker), an xz stream or a zstd frame. Throws
// std::invalid_argument for a method it cannot make. A `dictionary` (bytes)
// sets the LZMA or xz dictionary or the zstd window the stream declares;
// zero keeps a small default.
std::string compress(uint16_t method, const std::string &data, uint32_t dictionary = 0);
// An xz stream of blocks of `blockSize` bytes with their sizes in the block
// headers, as multi-threaded encoders (`xz -T`) write it.
std::string xzInBlocks(const std::string &data, uint64_t blockSize);

// General-purpose flag bits a method's stream needs (bit 1 for LZMA: an end
// marker is present).
uint16_t methodFlags(uint16_t method);

// The method's name for test output.
const char *methodName(uint16_t method);

uint32_t crc32Of(const std::string &data);

}  // namespace ziptest
