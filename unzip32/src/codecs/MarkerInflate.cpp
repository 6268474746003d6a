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

// A decoded symbol: the code's length in bits 0-3, the extra bits that
// follow it in bits 4-7, flags, and the value (a byte, a length or distance
// base, or a code length symbol) in bits 16-31.
constexpr uint32_t kLiteral = 1u << 8;
constexpr uint32_t kEndOfBlock = 1u << 9;
constexpr uint32_t kInvalid = 1u << 10;

uint32_t entryOf(unsigned symbol, CodeKind kind) {
  switch (kind) {
    case CodeKind::CodeLengths:
      return symbol << 16;
    case CodeKind::Literals:
      if (symbol < 256) return symbol << 16 | kLiteral;
      if (symbol == 256) return kEndOfBlock;
      if (symbol - 257 >= 29) return kInvalid;
      return uint32_t{kLengthBase[symbol - 257]} << 16 | uint32_t{kLengthExtra[symbol - 257]} << 4;
    case CodeKind::Distances:
      if (symbol >= 30) return kInvalid;
      return uint32_t{kDistanceBase[symbol]} << 16 | uint32_t{kDistanceExtra[symbol]} << 4;
  }
  return kInvalid;
}

// A canonical prefix code: a table for codes up to kFastBits long, and the
// counts and sorted symbols for longer ones.
class PrefixCode {
 public:
  // False when the lengths do not form a code deflate allows: complete,
  // or, for literals and distances, one code of one bit; distances may also
  // have no codes at all.
  bool build(const uint8_t *lengths, unsigned n, CodeKind kind, bool completeOnly = false) {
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
      if (kind == CodeKind::CodeLengths || completeOnly) return false;
      if (!single && !(none && kind == CodeKind::Distances)) return false;
    }
    kind_ = kind;
    std::array<uint16_t, kMaxCodeBits + 2> offset{};
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) offset[len + 1] = offset[len] + count[len];
    count_ = count;
    for (unsigned i = 0; i < n; ++i)
      if (lengths[i]) symbols_[offset[lengths[i]]++] = static_cast<uint16_t>(i);
    // Bits that begin no code of up to kFastBits go the long way.
    fast_.fill(0);
    unsigned code = 0;
    unsigned index = 0;
    for (unsigned len = 1; len <= kFastBits; ++len) {
      for (unsigned k = 0; k < count[len]; ++k, ++code, ++index) {
        unsigned reversed = 0;
        for (unsigned b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
        const uint32_t entry = entryOf(symbols_[index], kind) | len;
        for (unsigned i = reversed; i < (1u << kFastBits); i += 1u << len) fast_[i] = entry;
      }
      code <<= 1;
    }
    return true;
  }

  // The next symbol's entry, kInvalid for bits that are no code. Needs 15
  // bits ready.
  uint32_t decode(Bits &bits) const {
    const uint32_t entry = fast_[bits.peek(kFastBits)];
    if (entry) {
      bits.drop(entry & 15);
      return entry;
    }
    return decodeLong(bits);
  }

 private:
  uint32_t decodeLong(Bits &bits) const {
    const uint32_t window = bits.peek(kMaxCodeBits);
    int code = 0, first = 0, index = 0;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
      code |= static_cast<int>((window >> (len - 1)) & 1u);
      const int count = count_[len];
      if (code - first < count) {
        bits.drop(len);
        return entryOf(symbols_[index + (code - first)], kind_);
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return kInvalid;
  }

  std::array<uint32_t, 1u << kFastBits> fast_{};
  std::array<uint16_t, kMaxCodeBits + 1> count_{};
  std::array<uint16_t, 288> symbols_{};
  CodeKind kind_ = CodeKind::Literals;
};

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
Read readDynamicCodes(Bits &bits, Codes &codes, bool completeOnly = false) {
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
    const uint32_t entry = lengthCode.decode(bits);
    if (entry & kInvalid) return Read::Damaged;
    const unsigned symbol = entry >> 16;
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
  if (!codes.literals.build(lengths, literals, CodeKind::Literals, completeOnly))
    return Read::Damaged;
  if (!codes.distances.build(lengths + literals, distances, CodeKind::Distances, completeOnly))
    return Read::Damaged;
  return Read::Ok;
}

// Room a match may write past its end: copies go in 16-byte steps.
constexpr size_t kCopySlack = 16;

// Copies `length` symbols from `distance` back; the ranges may overlap.
template <typename T>
void copyMatch(T *to, size_t distance, size_t length) {
  const T *from = to - distance;
  if (distance * sizeof(T) >= kCopySlack) {
    // Each step reads only what is already written.
    uint8_t *d = reinterpret_cast<uint8_t *>(to);
    const uint8_t *f = reinterpret_cast<const uint8_t *>(from);
    const size_t bytes = length * sizeof(T);
    for (size_t i = 0; i < bytes; i += kCopySlack) std::memcpy(d + i, f + i, kCopySlack);
    return;
  }
  for (size_t i = 0; i < length; ++i) to[i] = from[i];
}

// Output kept to its last 32 KiB once it reaches `from` symbols: what a
// scan keeps, counting the symbols it let go.
struct Slide {
  size_t from = 0;
  uint64_t dropped = 0;
};

template <typename T>
void slideDown(T *o, size_t &n, Slide &slide) {
  std::memmove(o, o + n - kInflateWindow, kInflateWindow * sizeof(T));
  slide.dropped += n - kInflateWindow;
  n = kInflateWindow;
}

// The most one decoding step writes: three literals, or a match and its slack.
template <typename T>
constexpr size_t kStepRoom = 258 + kCopySlack / sizeof(T) + 3;

// Decodes the symbols of one Huffman block into `out`; with `slide`, the
// output slides down instead of growing.
template <typename T>
Read decodeHuffmanBlock(Bits &bits, const Codes &codes, GrowingBuffer<T> &out, Slide *slide) {
  size_t n = out.size();
  out.reserve(n + 4 * kStepRoom<T>);
  T *o = out.data();
  size_t limit = out.capacity() - kStepRoom<T>;
  Read result = Read::Ok;
  for (;;) {
    if (n >= limit) {
      if (slide && n >= slide->from) {
        slideDown(o, n, *slide);
      } else {
        out.resize(n);
        out.reserve(n + std::max<size_t>(n / 2, 4 * kStepRoom<T>));
        o = out.data();
        limit = out.capacity() - kStepRoom<T>;
      }
    }
    bits.refill();
    if (bits.overrun()) {
      result = Read::OutOfInput;
      break;
    }
    // After a refill, three codes of up to 15 bits and 5 extra bits are ready.
    uint32_t entry = codes.literals.decode(bits);
    if (entry & kLiteral) {
      o[n++] = static_cast<T>(entry >> 16);
      entry = codes.literals.decode(bits);
      if (entry & kLiteral) {
        o[n++] = static_cast<T>(entry >> 16);
        entry = codes.literals.decode(bits);
        if (entry & kLiteral) {
          o[n++] = static_cast<T>(entry >> 16);
          continue;
        }
      }
    }
    if (entry & kEndOfBlock) break;
    if (entry & kInvalid) {
      result = Read::Damaged;
      break;
    }
    const size_t length = (entry >> 16) + bits.take((entry >> 4) & 15);
    bits.refill();
    const uint32_t d = codes.distances.decode(bits);
    if (d & kInvalid) {
      result = Read::Damaged;
      break;
    }
    const size_t distance = (d >> 16) + bits.take((d >> 4) & 15);
    if (distance > n) {
      result = Read::Damaged;
      break;
    }
    copyMatch(o + n, distance, length);
    n += length;
  }
  out.resize(n);
  if (result == Read::Ok && bits.overrun()) result = Read::OutOfInput;
  return result;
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

// Decodes whole blocks into `out` until a stop; `endBit` and the output
// stay at the last complete block (with `slide`, only `endBit`: a slide
// may have let go of the start of the block that failed).
template <typename T>
BlockRun decodeBlocks(Bits &bits, GrowingBuffer<T> &out, uint64_t &endBit, uint64_t stopBit,
                      size_t outputCap, size_t producedBefore, Slide *slide = nullptr) {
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
      read = decodeHuffmanBlock(bits, fixedCodes(), out, slide);
    } else if (type == 2) {
      read = readDynamicCodes(bits, dynamic);
      if (read == Read::Ok) read = decodeHuffmanBlock(bits, dynamic, out, slide);
    } else {
      read = Read::Damaged;
    }
    if (read == Read::Ok && bits.overrun()) read = Read::OutOfInput;
    if (read != Read::Ok) {
      if (!slide) out.resize(kept);
      return {read == Read::Damaged ? StretchEnd::Damaged : StretchEnd::OutOfInput};
    }
    // The block is complete: it is what the stretch keeps.
    kept = out.size();
    endBit = bits.position();
    if (final) return {StretchEnd::FinalBlock};
    if (endBit >= stopBit || producedBefore + out.size() >= outputCap) return {StretchEnd::Stopped};
    if (slide) {
      // A stored block grows the output by up to 64 KiB at once.
      if (out.size() >= slide->from) {
        size_t n = out.size();
        slideDown(out.data(), n, *slide);
        out.resize(n);
        kept = n;
      }
      continue;
    }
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

// The history before a stretch whose window is unknown: a marker for each
// of its bytes. Copied, not written one by one: each trial start needs it.
void fillWithMarkers(uint16_t *history) {
  static const std::array<uint16_t, kInflateWindow> kMarkers = [] {
    std::array<uint16_t, kInflateWindow> markers;
    for (size_t i = 0; i < kInflateWindow; ++i)
      markers[i] = static_cast<uint16_t>(kWindowMarker + i);
    return markers;
  }();
  std::memcpy(history, kMarkers.data(), sizeof kMarkers);
}

}  // namespace

InflatedStretch inflateStretch(StretchInput input, uint64_t startBit, uint64_t stopBit,
                               size_t outputCap, const uint8_t *window, size_t windowLength,
                               bool windowKnown, InflatedStretch storage) {
  InflatedStretch stretch = std::move(storage);
  stretch.marked.resize(0);
  stretch.bytes.resize(0);
  stretch.markedStart = stretch.bytesStart = 0;
  stretch.endBit = startBit;
  stretch.end = StretchEnd::Damaged;
  Bits bits(input, startBit);
  if (windowKnown) {
    // Room for the output up to the cap from the start: reserved, not
    // touched, so growing costs no copies.
    stretch.bytes.reserve(windowLength + outputCap + 1024);
    stretch.bytes.resize(windowLength);
    if (windowLength) std::memcpy(stretch.bytes.data(), window, windowLength);
    stretch.bytesStart = windowLength;
    stretch.end = decodeBlocks(bits, stretch.bytes, stretch.endBit, stopBit, outputCap, 0).end;
    return stretch;
  }
  GrowingBuffer<uint16_t> &marked = stretch.marked;
  marked.reserve(kInflateWindow + outputCap + 1024);
  marked.resize(kInflateWindow);
  fillWithMarkers(marked.data());
  stretch.markedStart = kInflateWindow;
  const BlockRun run = decodeBlocks(bits, marked, stretch.endBit, stopBit, outputCap, 0);
  stretch.end = run.end;
  if (!run.toBytes) return stretch;
  // The last 32 KiB are all bytes: they are the history from here on.
  stretch.bytes.reserve(kInflateWindow + outputCap + 1024);
  stretch.bytes.resize(kInflateWindow);
  const uint16_t *tail = marked.data() + marked.size() - kInflateWindow;
  for (size_t i = 0; i < kInflateWindow; ++i)
    stretch.bytes.data()[i] = static_cast<uint8_t>(tail[i]);
  stretch.bytesStart = kInflateWindow;
  stretch.end =
      decodeBlocks(bits, stretch.bytes, stretch.endBit, stopBit, outputCap, stretch.markedCount())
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

bool sameStart(uint64_t foundBit, std::optional<uint64_t> storedByte, uint64_t bit) {
  if (bit == foundBit) return true;
  if (!storedByte || bit < foundBit) return false;
  return storedLengthByte(bit) == *storedByte;
}

bool sameStart(const FoundStart &found, uint64_t bit) {
  return sameStart(found.bit, found.storedByte, bit);
}

// Whether the dynamic block header after the 3 bits at `bit` has sizes in
// range and a complete code-length code: cheap, before its codes are built.
bool plausibleDynamicHeader(StretchInput input, uint64_t bit) {
  Bits bits(input, bit + 3);
  if (bits.take(5) > 29 || bits.take(5) > 29) return false;
  const unsigned lengthCodes = bits.take(4) + 4;
  // Kraft's sum in units of 2^-7: a complete code sums to exactly 128.
  unsigned sum = 0;
  for (unsigned i = 0; i < lengthCodes; ++i) {
    if (bits.available() < 3) bits.refill();
    const unsigned length = bits.take(3);
    if (length) sum += 128u >> length;
  }
  return sum == 128;
}

namespace {

// The first block start at or after `fromBit` and before `untilBit` from
// which `decodesFrom(bit, storedByte)` decodes.
template <typename DecodesFrom>
std::optional<uint64_t> firstStart(StretchInput input, uint64_t fromBit, uint64_t untilBit,
                                   DecodesFrom decodesFrom) {
  const uint64_t limit = std::min<uint64_t>(untilBit, uint64_t{input.size} * 8);
  Codes codes;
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
      if (!plausibleDynamicHeader(input, bit)) continue;
      Bits bits(input, bit + 3);
      // Encoders write complete codes; the rare block with a single distance
      // code is decoded from the chunk before.
      if (readDynamicCodes(bits, codes, /*completeOnly=*/true) != Read::Ok) continue;
    } else {
      continue;
    }
    // A false start decodes into garbage that soon fails.
    if (decodesFrom(bit, storedByte)) return bit;
  }
  return std::nullopt;
}

bool decodedFrom(uint64_t bit, uint64_t endBit, StretchEnd end) {
  return endBit != bit && end != StretchEnd::Damaged;
}

}  // namespace

std::optional<FoundStart> findBlockStart(StretchInput input, uint64_t fromBit, uint64_t untilBit,
                                         uint64_t stopBit, size_t outputCap,
                                         InflatedStretch storage) {
  InflatedStretch stretch = std::move(storage);
  std::optional<uint64_t> stored;
  const std::optional<uint64_t> bit =
      firstStart(input, fromBit, untilBit, [&](uint64_t at, std::optional<uint64_t> storedByte) {
        stretch = inflateStretch(input, at, stopBit, outputCap, nullptr, 0, /*windowKnown=*/false,
                                 std::move(stretch));
        stored = storedByte;
        return decodedFrom(at, stretch.endBit, stretch.end);
      });
  if (!bit) return std::nullopt;
  return FoundStart{*bit, stored, std::move(stretch)};
}

ScannedStretch scanStretch(StretchInput input, uint64_t startBit, uint64_t stopBit,
                           GrowingBuffer<uint16_t> &room) {
  // Room for a few hundred KiB of symbols: the output stays in the cache.
  constexpr size_t kSlideFrom = size_t{256} << 10;
  room.reserve(kSlideFrom + 4 * kStepRoom<uint16_t>);
  room.resize(kInflateWindow);
  fillWithMarkers(room.data());
  ScannedStretch scanned;
  scanned.endBit = startBit;
  Bits bits(input, startBit);
  Slide slide{kSlideFrom};
  scanned.end = decodeBlocks(bits, room, scanned.endBit, stopBit, SIZE_MAX, 0, &slide).end;
  if (scanned.end != StretchEnd::Stopped && scanned.end != StretchEnd::FinalBlock) return scanned;
  scanned.outputSize = slide.dropped + room.size() - kInflateWindow;
  const size_t last = static_cast<size_t>(std::min<uint64_t>(scanned.outputSize, kInflateWindow));
  scanned.lastWindow.assign(room.data() + room.size() - last, room.data() + room.size());
  return scanned;
}

std::optional<FoundScan> findScannedStart(StretchInput input, uint64_t fromBit, uint64_t untilBit,
                                          uint64_t stopBit, GrowingBuffer<uint16_t> &room) {
  ScannedStretch scanned;
  std::optional<uint64_t> stored;
  const std::optional<uint64_t> bit =
      firstStart(input, fromBit, untilBit, [&](uint64_t at, std::optional<uint64_t> storedByte) {
        scanned = scanStretch(input, at, stopBit, room);
        stored = storedByte;
        return decodedFrom(at, scanned.endBit, scanned.end);
      });
  if (!bit) return std::nullopt;
  return FoundScan{*bit, stored, std::move(scanned)};
}

bool resolveMarkers(const uint16_t *marked, size_t count, const uint8_t *window,
                    size_t windowLength, uint8_t *out) {
  const size_t firstValid = kInflateWindow - windowLength;
  // Every symbol's byte from one table: bytes are themselves, markers their
  // window's byte, and the values between are no symbol.
  constexpr size_t kValues = size_t{kWindowMarker} + kInflateWindow;
  auto table = std::make_unique_for_overwrite<uint8_t[]>(kValues);
  for (size_t v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>(v);
  std::fill(table.get() + 256, table.get() + kWindowMarker + firstValid, 0);
  std::copy(window, window + windowLength, table.get() + kWindowMarker + firstValid);
  // A marker for a byte before the valid ones points before the stream.
  if (firstValid > 0) {
    bool allValid = true;
    for (size_t i = 0; i < count; ++i)
      allValid &= marked[i] < 256 || marked[i] >= kWindowMarker + firstValid;
    if (!allValid) return false;
  }
  for (size_t i = 0; i < count; ++i) out[i] = table[marked[i]];
  return true;
}

}  // namespace unzip32::codecs
