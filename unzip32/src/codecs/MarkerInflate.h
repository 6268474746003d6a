// A raw deflate decoder for one stretch of a stream, able to start at any
// block boundary without the 32 KiB that precede it. References into that
// unknown window come out as markers, to be replaced once the window is
// known; after 32 KiB of output free of markers it writes plain bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace unzip32::codecs {

constexpr size_t kInflateWindow = 32768;
// Marked output: values below 256 are bytes, kWindowMarker + i stands for
// byte i of the 32 KiB window before the stretch (the last is i = 32767).
constexpr uint16_t kWindowMarker = 0x8000;
// Bytes of zeros a stretch of input must have past its end.
constexpr size_t kInflatePadding = 16;

// A buffer that grows without clearing what it adds.
template <typename T>
class GrowingBuffer {
 public:
  GrowingBuffer() = default;
  GrowingBuffer(GrowingBuffer &&other) noexcept { *this = std::move(other); }
  GrowingBuffer &operator=(GrowingBuffer &&other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

  T *data() { return data_.get(); }
  const T *data() const { return data_.get(); }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  void resize(size_t n) {
    reserve(n);
    size_ = n;
  }
  void reserve(size_t n) {
    if (n <= capacity_) return;
    const size_t capacity = std::max(n, capacity_ * 2);
    auto grown = std::make_unique_for_overwrite<T[]>(capacity);
    if (size_) std::memcpy(grown.get(), data_.get(), size_ * sizeof(T));
    data_ = std::move(grown);
    capacity_ = capacity;
  }

 private:
  std::unique_ptr<T[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

enum class StretchEnd {
  Stopped,     // at the first block end at or past the stop, or with the output full
  FinalBlock,  // the stream's last block ended
  Damaged,     // a block is not valid deflate
  OutOfInput,  // a block runs past the input given
};

// What a stretch decoded: its output (markers first, then bytes, each
// past its history prefix) up to the end of its last complete block.
struct InflatedStretch {
  GrowingBuffer<uint16_t> marked;
  size_t markedStart = 0;
  GrowingBuffer<uint8_t> bytes;
  size_t bytesStart = 0;
  uint64_t endBit = 0;  // where the last complete block ends, from the input's start
  StretchEnd end = StretchEnd::Damaged;

  size_t markedCount() const { return marked.size() - markedStart; }
  size_t byteCount() const { return bytes.size() - bytesStart; }
  size_t outputSize() const { return markedCount() + byteCount(); }
};

struct StretchInput {
  const uint8_t *data;  // followed by kInflatePadding readable bytes
  size_t size;
};

// Decodes blocks from `startBit` until the first block end at or past
// `stopBit`, the final block, or a block end past `outputCap` symbols.
// With `window` (its last `windowLength` bytes, at most 32 KiB, precede the
// stretch) the output is bytes from the start; without, the window is unknown.
// The buffers of `storage`, a stretch no longer needed, are used again.
InflatedStretch inflateStretch(StretchInput input, uint64_t startBit, uint64_t stopBit,
                               size_t outputCap, const uint8_t *window, size_t windowLength,
                               bool windowKnown, InflatedStretch storage = {});

// A block start at or after `fromBit` and before `untilBit`, found by trial
// decoding: a dynamic block whose header gives complete codes with an
// end-of-block code, or a stored block whose length check holds, and from
// which the stretch decodes to its stop without damage. The stretch comes
// along. None when no start is found.
struct FoundStart {
  uint64_t bit;
  // A stored block after zero bits: every start from `bit` up to the
  // header just before `storedByte` reads the same block.
  std::optional<uint64_t> storedByte;
  InflatedStretch stretch;
};
std::optional<FoundStart> findBlockStart(StretchInput input, uint64_t fromBit, uint64_t untilBit,
                                         uint64_t stopBit, size_t outputCap,
                                         InflatedStretch storage = {});

// Whether a block that starts at `bit` is the one `found` decoded.
bool sameStart(const FoundStart &found, uint64_t bit);

// What a stretch decodes to when its output is not kept: where its last
// complete block ends, how many symbols it made and, for a stretch that
// stopped or ended the stream, its last 32 KiB of them (all when fewer),
// markers standing for the window before it.
struct ScannedStretch {
  uint64_t endBit = 0;
  StretchEnd end = StretchEnd::Damaged;
  uint64_t outputSize = 0;
  std::vector<uint16_t> lastWindow;
};

// inflateStretch() with the window unknown and no output cap, decoding in
// `room` (a few hundred KiB, kept from one scan to the next).
ScannedStretch scanStretch(StretchInput input, uint64_t startBit, uint64_t stopBit,
                           GrowingBuffer<uint16_t> &room);

// findBlockStart() that scans.
struct FoundScan {
  uint64_t bit;
  std::optional<uint64_t> storedByte;
  ScannedStretch stretch;
};
std::optional<FoundScan> findScannedStart(StretchInput input, uint64_t fromBit, uint64_t untilBit,
                                          uint64_t stopBit, GrowingBuffer<uint16_t> &room);

// Whether a block that starts at `bit` is the one found at `foundBit`.
bool sameStart(uint64_t foundBit, std::optional<uint64_t> storedByte, uint64_t bit);

// Replaces markers with bytes of `window` (its last `windowLength` bytes
// are valid). False, with nothing written, when a marker points before the
// valid bytes. `out` may be the markers' own storage: each byte lands on
// markers already read.
bool resolveMarkers(const uint16_t *marked, size_t count, const uint8_t *window,
                    size_t windowLength, uint8_t *out);

}  // namespace unzip32::codecs
