// The CRC-32 zip files check their data with (the one gzip and zlib use).
#pragma once

#include <isa-l/crc.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace unzip32 {

// Extends `crc` (0 for none yet) over `length` more bytes. ISA-L's folding
// with carry-less multiplies runs about four times as fast as libdeflate's on
// large buffers and as fast on tiny ones.
inline uint32_t crc32Extend(uint32_t crc, const void *data, size_t length) {
  return crc32_gzip_refl(crc, static_cast<const unsigned char *>(data), length);
}

// The CRC-32 of two runs of bytes one after the other, from the CRC-32 of
// each and the second one's length.
inline uint32_t crc32Combine(uint32_t first, uint32_t second, uint64_t secondLength) {
  return static_cast<uint32_t>(
      crc32_combine64(first, second, static_cast<z_off64_t>(secondLength)));
}

}  // namespace unzip32
