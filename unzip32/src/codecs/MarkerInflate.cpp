#include "MarkerInflate.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace unzip32::codecs {

namespace {

// Reads bits least significant first, eight bytes at a time; the input's
// padding lets it read past the end, and the caller checks the position.
class Bits {
 public:
  Bits(StretchInput input, uint64_t bit) : data_(input.data), size_(input.size) { seek(bit); }

  void seek(uint64_t bit) {
    next_ = bit / 8;
    buffer_ = 0;
    count_ = 0;
    refill();
    drop(static_cast<unsigned>(bit % 8));
  }
  uint64_t position() const { return next_ * 8 - count_; }
  bool overrun() const { return position() > uint64_t{size_} * 8; }
  // Up to 56 bits are ready after a refill.
  void refill() {
    if (next_ + 8 > size_ + kInflatePadding) {
      // Near the end of the padding: zeros beyond it; overrun() tells.
      while (count_ <= 56) {
        const uint64_t byte = next_ < size_ + kInflatePadding ? data_[next_] : 0;
        buffer_ |= byte << count_;
        ++next_;
        count_ += 8;
      }
      return;
    }
    uint64_t word;
    std::memcpy(&word, data_ + next_, 8);
    buffer_ |= word << count_;
    next_ += (63 - count_) >> 3;
    count_ |= 56;
  }
  uint32_t peek(unsigned n) const { return static_cast<uint32_t>(buffer_ & ((1ull << n) - 1)); }
  void drop(unsigned n) {
    buffer_ >>= n;
    count_ -= n;
  }
  uint32_t take(unsigned n) {
    const uint32_t v = peek(n);
    drop(n);
    return v;
  }
  unsigned available() const { return count_; }
  // The byte the reader stands at once it has skipped to a byte boundary.
  size_t alignedByte() {
    drop(count_ % 8);
    return position() / 8;
  }
  const uint8_t *data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t next_ = 0;
  uint64_t buffer_ = 0;
  unsigned count_ = 0;
};

constexpr unsigned kMaxCodeBits = 15;
constexpr unsigned kFastBits = 10;

enum class CodeKind { CodeLengths, Literals, Distances };

// A canonical prefix code: a table for codes up to kFastBits long, and the
// counts and sorted symbols for longer ones.
class PrefixCode {
 public:
  // False when the lengths do not form a code deflate allows: complete,
  // or, for literals and distances, one code of one bit; distances may also
  // have no codes at all.
  bool build(const uint8_t *lengths, unsigned n, CodeKind kind) {
    std::array<uint16_t, kMaxCodeBits + 1> count{};
    for (unsigned i = 0; i < n; ++i) ++count[lengths[i]];
    count[0] = 0;
    int left = 1;
    unsigned codes = 0;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
      left = (left << 1) - count[len];
      if (left < 0) return false;
      codes += count[len];
    }
    if (left != 0) {
      const bool single = codes == 1 && count[1] == 1;
      const bool none = codes == 0;
      if (kind == CodeKind::CodeLengths) return false;
      if (!single && !(none && kind == CodeKind::Distances)) return false;
    }
    std::array<uint16_t, kMaxCodeBits + 2> offset{};
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) offset[len + 1] = offset[len] + count[len];
    count_ = count;
    for (unsigned i = 0; i < n; ++i)
      if (lengths[i]) symbols_[offset[lengths[i]]++] = static_cast<uint16_t>(i);
    fast_.fill(0);
    unsigned code = 0;
    unsigned index = 0;
    for (unsigned len = 1; len <= kFastBits; ++len) {
      for (unsigned k = 0; k < count[len]; ++k, ++code, ++index) {
        unsigned reversed = 0;
        for (unsigned b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
        const uint16_t entry = static_cast<uint16_t>(symbols_[index] << 4 | len);
        for (unsigned i = reversed; i < (1u << kFastBits); i += 1u << len) fast_[i] = entry;
      }
      code <<= 1;
    }
    return true;
  }

  // The next symbol, or -1 for bits that are no code. Needs 15 bits ready.
  int decode(Bits &bits) const {
    const uint16_t entry = fast_[bits.peek(kFastBits)];
    if (entry) {
      bits.drop(entry & 15);
      return entry >> 4;
    }
    return decodeLong(bits);
  }

 private:
  int decodeLong(Bits &bits) const {
    const uint32_t window = bits.peek(kMaxCodeBits);
    int code = 0, first = 0, index = 0;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
      code |= static_cast<int>((window >> (len - 1)) & 1u);
      const int count = count_[len];
      if (code - first < count) {
        bits.drop(len);
        return symbols_[index + (code - first)];
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return -1;
  }

  std::array<uint16_t, 1u << kFastBits> fast_{};
  std::array<uint16_t, kMaxCodeBits + 1> count_{};
  std::array<uint16_t, 288> symbols_{};
};

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

struct Codes {
  PrefixCode literals;
  PrefixCode distances;
};

const Codes &fixedCodes() {
  static const Codes codes = [] {
    Codes c;
    uint8_t lengths[288];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    c.literals.build(lengths, 288, CodeKind::Literals);
    // All 32 five-bit codes; the last two are no distance and are refused.
    uint8_t distances[32];
    std::fill(distances, distances + 32, 5);
    c.distances.build(distances, 32, CodeKind::Distances);
    return c;
  }();
  return codes;
}

enum class Read { Ok, Damaged, OutOfInput };

// Reads a dynamic block's code lengths and builds its two codes; the
// literals must include the end-of-block code.
Read readDynamicCodes(Bits &bits, Codes &codes) {
  bits.refill();
  const unsigned literals = bits.take(5) + 257;
  const unsigned distances = bits.take(5) + 1;
  const unsigned lengthCodes = bits.take(4) + 4;
  if (literals > 286 || distances > 30) return Read::Damaged;
  static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                         11, 4,  12, 3, 13, 2, 14, 1, 15};
  uint8_t lengthLengths[19] = {};
  for (unsigned i = 0; i < lengthCodes; ++i) {
    if (bits.available() < 3) bits.refill();
    lengthLengths[kOrder[i]] = static_cast<uint8_t>(bits.take(3));
  }
  if (bits.overrun()) return Read::OutOfInput;
  PrefixCode lengthCode;
  if (!lengthCode.build(lengthLengths, 19, CodeKind::CodeLengths)) return Read::Damaged;
  uint8_t lengths[286 + 30];
  const unsigned total = literals + distances;
  unsigned i = 0;
  while (i < total) {
    bits.refill();
    const int symbol = lengthCode.decode(bits);
    if (symbol < 0) return Read::Damaged;
    if (symbol < 16) {
      lengths[i++] = static_cast<uint8_t>(symbol);
      continue;
    }
    unsigned repeat;
    uint8_t value = 0;
    if (symbol == 16) {
      if (i == 0) return Read::Damaged;
      value = lengths[i - 1];
      repeat = 3 + bits.take(2);
    } else if (symbol == 17) {
      repeat = 3 + bits.take(3);
    } else {
      repeat = 11 + bits.take(7);
    }
    if (i + repeat > total) return Read::Damaged;
    std::fill(lengths + i, lengths + i + repeat, value);
    i += repeat;
  }
  if (bits.overrun()) return Read::OutOfInput;
  if (lengths[256] == 0) return Read::Damaged;
  if (!codes.literals.build(lengths, literals, CodeKind::Literals)) return Read::Damaged;
  if (!codes.distances.build(lengths + literals, distances, CodeKind::Distances))
    return Read::Damaged;
  return Read::Ok;
}

// Copies `length` symbols from `distance` back; the ranges may overlap.
template <typename T>
void copyMatch(T *to, size_t distance, size_t length) {
  const T *from = to - distance;
  if (distance >= length) {
    std::memcpy(to, from, length * sizeof(T));
    return;
  }
  for (size_t i = 0; i < length; ++i) to[i] = from[i];
}

// Decodes the symbols of one Huffman block into `out`.
template <typename T>
Read decodeHuffmanBlock(Bits &bits, const Codes &codes, GrowingBuffer<T> &out) {
  size_t n = out.size();
  // Room for a few matches before the next check.
  out.reserve(n + 4096);
  size_t room = 4096;
  T *o = out.data();
  for (;;) {
    if (room < 258) {
      out.resize(n);
      out.reserve(n + std::max<size_t>(n / 2, 4096));
      o = out.data();
      room = std::max<size_t>(n / 2, 4096);
    }
    bits.refill();
    if (bits.overrun()) break;
    const int symbol = codes.literals.decode(bits);
    if (symbol < 256) {
      if (symbol < 0) {
        out.resize(n);
        return Read::Damaged;
      }
      o[n++] = static_cast<T>(symbol);
      --room;
      continue;
    }
    if (symbol == 256) break;
    const unsigned lengthSymbol = static_cast<unsigned>(symbol) - 257;
    if (lengthSymbol >= 29) {
      out.resize(n);
      return Read::Damaged;
    }
    const size_t length = kLengthBase[lengthSymbol] + bits.take(kLengthExtra[lengthSymbol]);
    bits.refill();
    const int distanceSymbol = codes.distances.decode(bits);
    if (distanceSymbol < 0 || distanceSymbol >= 30) {
      out.resize(n);
      return Read::Damaged;
    }
    const size_t distance =
        kDistanceBase[distanceSymbol] + bits.take(kDistanceExtra[distanceSymbol]);
    if (distance > n) {
      out.resize(n);
      return Read::Damaged;
    }
    copyMatch(o + n, distance, length);
    n += length;
    room -= length;
  }
  out.resize(n);
  return bits.overrun() ? Read::OutOfInput : Read::Ok;
}

template <typename T>
Read decodeStoredBlock(Bits &bits, GrowingBuffer<T> &out) {
  const size_t at = bits.alignedByte();
  if (at + 4 > bits.size()) return Read::OutOfInput;
  const uint8_t *p = bits.data() + at;
  const unsigned length = p[0] | p[1] << 8;
  const unsigned check = p[2] | p[3] << 8;
  if ((length ^ 0xffffu) != check) return Read::Damaged;
  if (at + 4 + length > bits.size()) return Read::OutOfInput;
  const size_t n = out.size();
  out.resize(n + length);
  std::copy(p + 4, p + 4 + length, out.data() + n);
  bits.seek(uint64_t{at + 4 + length} * 8);
  return Read::Ok;
}

// Where the last marker in the final 32 KiB of `out` is, or none.
std::optional<size_t> lastMarker(const GrowingBuffer<uint16_t> &out, size_t from) {
  for (size_t i = out.size(); i > from;)
    if (out.data()[--i] >= kWindowMarker) return i;
  return std::nullopt;
}

struct BlockRun {
  StretchEnd end;
  bool toBytes = false;  // the marked output has gone 32 KiB without markers
};

// Decodes whole blocks into `out` until a stop; the stretch's end bit and
// output stay at the last complete block.
template <typename T>
BlockRun decodeBlocks(Bits &bits, GrowingBuffer<T> &out, InflatedStretch &stretch, uint64_t stopBit,
                      size_t outputCap, size_t storedBefore) {
  Codes dynamic;
  size_t markerCheckAt = 0;
  size_t kept = out.size();
  for (;;) {
    bits.refill();
    const bool final = bits.take(1) != 0;
    const unsigned type = bits.take(2);
    Read read;
    if (type == 0) {
      read = decodeStoredBlock(bits, out);
    } else if (type == 1) {
      read = decodeHuffmanBlock(bits, fixedCodes(), out);
    } else if (type == 2) {
      read = readDynamicCodes(bits, dynamic);
      if (read == Read::Ok) read = decodeHuffmanBlock(bits, dynamic, out);
    } else {
      read = Read::Damaged;
    }
    if (read == Read::Ok && bits.overrun()) read = Read::OutOfInput;
    if (read != Read::Ok) {
      out.resize(kept);
      return {read == Read::Damaged ? StretchEnd::Damaged : StretchEnd::OutOfInput};
    }
    // The block is complete: it is what the stretch keeps.
    kept = out.size();
    stretch.endBit = bits.position();
    if (final) return {StretchEnd::FinalBlock};
    const size_t stored = storedBefore + out.size() * sizeof(T);
    if (stretch.endBit >= stopBit || stored >= outputCap) return {StretchEnd::Stopped};
    if constexpr (std::is_same_v<T, uint16_t>) {
      if (out.size() >= markerCheckAt) {
        const size_t from = out.size() - std::min(out.size(), kInflateWindow);
        const std::optional<size_t> marker = lastMarker(out, from);
        if (!marker && out.size() - from == kInflateWindow) return {StretchEnd::Stopped, true};
        markerCheckAt = (marker ? *marker : 0) + kInflateWindow + 1;
      }
    }
  }
}

}  // namespace

InflatedStretch inflateStretch(StretchInput input, uint64_t startBit, uint64_t stopBit,
                               size_t outputCap, const uint8_t *window, size_t windowLength,
                               bool windowKnown) {
  InflatedStretch stretch;
  stretch.endBit = startBit;
  Bits bits(input, startBit);
  if (windowKnown) {
    stretch.bytes.resize(windowLength);
    if (windowLength) std::memcpy(stretch.bytes.data(), window, windowLength);
    stretch.bytesStart = windowLength;
    stretch.end = decodeBlocks(bits, stretch.bytes, stretch, stopBit, outputCap, 0).end;
    return stretch;
  }
  GrowingBuffer<uint16_t> &marked = stretch.marked;
  marked.resize(kInflateWindow);
  for (size_t i = 0; i < kInflateWindow; ++i)
    marked.data()[i] = static_cast<uint16_t>(kWindowMarker + i);
  stretch.markedStart = kInflateWindow;
  const BlockRun run = decodeBlocks(bits, marked, stretch, stopBit, outputCap, 0);
  stretch.end = run.end;
  if (!run.toBytes) return stretch;
  // The last 32 KiB are all bytes: they are the history from here on.
  stretch.bytes.resize(kInflateWindow);
  const uint16_t *tail = marked.data() + marked.size() - kInflateWindow;
  for (size_t i = 0; i < kInflateWindow; ++i)
    stretch.bytes.data()[i] = static_cast<uint8_t>(tail[i]);
  stretch.bytesStart = kInflateWindow;
  stretch.end = decodeBlocks(bits, stretch.bytes, stretch, stopBit, outputCap,
                             stretch.markedCount() * sizeof(uint16_t))
                    .end;
  return stretch;
}

namespace {

bool zeroBits(const uint8_t *data, uint64_t from, uint64_t to) {
  for (uint64_t b = from; b < to; ++b)
    if ((data[b / 8] >> (b % 8)) & 1u) return false;
  return true;
}

// The byte a stored block's LEN starts at when its header is at `bit`.
uint64_t storedLengthByte(uint64_t bit) {
  return (bit + 3 + 7) / 8;
}

}  // namespace

bool sameStart(const FoundStart &found, uint64_t bit) {
  if (bit == found.bit) return true;
  if (!found.storedByte || bit < found.bit) return false;
  return storedLengthByte(bit) == *found.storedByte;
}

std::optional<FoundStart> findBlockStart(StretchInput input, uint64_t fromBit, uint64_t untilBit,
                                         uint64_t stopBit, size_t outputCap) {
  const uint64_t limit = std::min<uint64_t>(untilBit, uint64_t{input.size} * 8);
  for (uint64_t bit = fromBit; bit < limit; ++bit) {
    const uint8_t *d = input.data;
    const unsigned head =
        static_cast<unsigned>(((d[bit / 8] | d[bit / 8 + 1] << 8) >> (bit % 8)) & 7u);
    // A block that is not the last: 0 then the type, stored (00) or dynamic (10).
    std::optional<uint64_t> storedByte;
    if (head == 0) {
      const uint64_t at = storedLengthByte(bit);
      if (at + 4 > input.size) continue;
      const unsigned length = d[at] | d[at + 1] << 8;
      const unsigned check = d[at + 2] | d[at + 3] << 8;
      if ((length ^ 0xffffu) != check || !zeroBits(d, bit, at * 8)) continue;
      storedByte = at;
    } else if (head == 4) {
      // Header fields a dynamic block can hold: at most 286 literal and 30 distance codes.
      Bits bits(input, bit + 3);
      if (bits.take(5) > 29 || bits.take(5) > 29) continue;
      bits.seek(bit + 3);
      Codes codes;
      if (readDynamicCodes(bits, codes) != Read::Ok) continue;
    } else {
      continue;
    }
    InflatedStretch stretch =
        inflateStretch(input, bit, stopBit, outputCap, nullptr, 0, /*windowKnown=*/false);
    if (stretch.endBit == bit) continue;
    return FoundStart{bit, storedByte, std::move(stretch)};
  }
  return std::nullopt;
}

bool resolveMarkers(const uint16_t *marked, size_t count, const uint8_t *window,
                    size_t windowLength, uint8_t *out) {
  const size_t firstValid = kInflateWindow - windowLength;
  const uint8_t *base = window - firstValid;
  for (size_t i = 0; i < count; ++i) {
    const uint16_t v = marked[i];
    if (v < 256) {
      out[i] = static_cast<uint8_t>(v);
      continue;
    }
    const size_t index = v - kWindowMarker;
    if (v < kWindowMarker || index < firstValid) return false;
    out[i] = base[index];
  }
  return true;
}

}  // namespace unzip32::codecs
