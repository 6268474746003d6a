// What the bzip2 decoders read of the stream's layout themselves.
#pragma once

#include <cstddef>
#include <cstdint>

namespace unzip32::codecs {

// A stream is "BZh" and its level ('1' to '9', blocks of level x 100,000
// bytes), then blocks, each opening with kBlockMagic and its CRC, then
// kEndMagic and the combined CRC of its blocks. Neither magic is byte-aligned.
constexpr size_t kBzip2HeaderBytes = 4;
constexpr uint64_t kBlockMagic = 0x314159265359;
constexpr uint64_t kEndMagic = 0x177245385090;
constexpr unsigned kMagicBits = 48;
constexpr unsigned kCrcBits = 32;

// The level the stream header at `head` declares, or 0 when it is none.
inline int bzip2Level(const uint8_t *head) {
  if (head[0] != 'B' || head[1] != 'Z' || head[2] != 'h') return 0;
  return head[3] >= '1' && head[3] <= '9' ? head[3] - '0' : 0;
}

// The stream's combined CRC after one more block.
inline uint32_t combineBlockCrc(uint32_t combined, uint32_t blockCrc) {
  return (combined << 1 | combined >> 31) ^ blockCrc;
}

}  // namespace unzip32::codecs
