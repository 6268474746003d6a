// The blocks of an xz stream, found from its index, and a decoder for one
// block at a time: what decoding the blocks of one stream on several
// threads, each block written at its own place, needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Decoder.h"

namespace unzip32::codecs {

struct XzBlock {
  uint64_t offset = 0;     // of its header, from the stream's start
  uint64_t totalSize = 0;  // its header, data, padding and check
  uint64_t unpaddedSize = 0;
  uint64_t outputOffset = 0;
  uint64_t outputSize = 0;
};

struct XzLayout {
  uint32_t check = 0;  // the stream's check type, as liblzma numbers it
  std::vector<XzBlock> blocks;
};

// Reads `length` bytes at `offset` from the stream's start; raises what the
// read raises.
using XzReader = std::function<void(uint64_t offset, uint8_t *data, size_t length)>;

// The blocks of a stream of `streamSize` bytes that decodes to `outputSize`
// bytes, from its index. None for anything but one stream that fills the
// bytes exactly, with an index whose sizes agree with them: concatenated or
// padded streams and damaged ends are left to the stream decoder to judge.
std::optional<XzLayout> readXzLayout(const XzReader &read, uint64_t streamSize,
                                     uint64_t outputSize);

// Decodes one block at a time; its dictionary is kept from one block to
// the next.
class XzBlockDecoder {
 public:
  // A block whose filters need more than `memoryLimit` is refused as damaged.
  explicit XzBlockDecoder(uint64_t memoryLimit);
  ~XzBlockDecoder();
  XzBlockDecoder(const XzBlockDecoder &) = delete;
  XzBlockDecoder &operator=(const XzBlockDecoder &) = delete;

  // Hands `block`'s output to `put` in pieces, checked against the sizes
  // the index gives and the block's own check. End when all of it was
  // handed over, Damaged or NoMemory, or More when `put` returned false.
  using Put = std::function<bool(const uint8_t *data, size_t length)>;
  DecodeStatus decode(const XzLayout &layout, const XzBlock &block, const XzReader &read,
                      const Put &put);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace unzip32::codecs
