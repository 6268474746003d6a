// The context model of PPMd variant I, revision 1, and the range decoder its
// predictions drive: the coder of zip method 98.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace unzip32::codecs {

// The model lives in one block of memory whose size the stream declares:
// contexts and their symbol lists are carved from it in 12-byte units, and
// the text seen so far fills it from the other end. When the block is full
// the model starts afresh or drops its rarely used contexts, as the stream
// says. Everything in the block is reached by its offset from the start, and
// every field is read and written through memcpy, so the block may hold any
// bytes at any place without breaking C++'s rules on types.
class PpmdModel {
 public:
  static constexpr unsigned kMinOrder = 2;
  static constexpr unsigned kMaxOrder = 16;
  // One symbol decodes in at most one step per context, orders 16 to 0, and
  // each step's renormalisation reads at most 4 bytes.
  static constexpr size_t kMaxInputPerSymbol = (kMaxOrder + 1) * 4;
  // Bytes the range decoder reads before the first symbol.
  static constexpr size_t kRangeStartBytes = 4;

  enum class Restoration { Restart = 0, CutOff = 1 };
  static constexpr int kEndMark = -1;
  static constexpr int kDamaged = -2;

  PpmdModel();

  // Takes `size` bytes for the model; false when they cannot be had.
  bool allocate(uint32_t size);
  // Empties the model for a stream of order `order` (kMinOrder to kMaxOrder).
  void start(unsigned order, Restoration restoration);

  // The input the range decoder reads from; reading past `end` yields zero
  // bytes and marks the input overrun.
  void attach(const uint8_t *next, const uint8_t *end) {
    next_ = next;
    end_ = end;
  }
  const uint8_t *next() const { return next_; }
  bool overran() const { return overran_; }

  // Reads the range decoder's first bytes; false when they cannot start a
  // stream.
  bool startRange();
  // The next byte (0 to 255), kEndMark, or kDamaged.
  int decodeSymbol();
  // After the end mark: whether the range decoder ended where the encoder's
  // flush leaves it.
  bool endedCleanly() const { return code_ == 0; }

 private:
  using Ref = uint32_t;  // an offset into the block; 0 stands for none

  struct See {  // adaptive escape estimate for contexts with masked symbols
    uint16_t summ;
    uint8_t shift;
    uint8_t count;
  };

  static constexpr unsigned kIndexes = 38;  // sizes of blocks the allocator keeps lists for

  // Fields of the block. A state is 6 bytes: symbol, frequency, successor.
  // A context is one unit: number of symbols less one, flags, then either
  // the sum of frequencies and the offset of its states, or its single state
  // in place; last, the offset of its suffix. A free block starts with a
  // stamp, the next free block and its size in units.
  uint8_t u8(Ref at) const { return block_[at]; }
  uint16_t u16(Ref at) const;
  uint32_t u32(Ref at) const;
  void setU8(Ref at, unsigned value) { block_[at] = static_cast<uint8_t>(value); }
  void setU16(Ref at, unsigned value);
  void setU32(Ref at, uint32_t value);

  uint8_t symbol(Ref s) const { return u8(s); }
  uint8_t freq(Ref s) const { return u8(s + 1); }
  void setFreq(Ref s, unsigned value) { setU8(s + 1, value); }
  Ref successor(Ref s) const { return u32(s + 2); }
  void setSuccessor(Ref s, Ref value) { setU32(s + 2, value); }
  void copyState(Ref to, Ref from);
  void swapStates(Ref a, Ref b);

  unsigned numStats(Ref c) const { return u8(c); }
  void setNumStats(Ref c, unsigned value) { setU8(c, value); }
  unsigned flags(Ref c) const { return u8(c + 1); }
  void setFlags(Ref c, unsigned value) { setU8(c + 1, value); }
  unsigned summFreq(Ref c) const { return u16(c + 2); }
  void setSummFreq(Ref c, unsigned value) { setU16(c + 2, value); }
  Ref stats(Ref c) const { return u32(c + 4); }
  void setStats(Ref c, Ref value) { setU32(c + 4, value); }
  Ref suffix(Ref c) const { return u32(c + 8); }
  void setSuffix(Ref c, Ref value) { setU32(c + 8, value); }
  static Ref oneState(Ref c) { return c + 2; }
  void becomeBinary(Ref c, Ref lastState);

  // The allocator.
  unsigned unitsOf(unsigned index) const { return indexToUnits_[index]; }
  unsigned indexOf(unsigned units) const { return unitsToIndex_[units - 1]; }
  void insertNode(Ref node, unsigned index);
  Ref removeNode(unsigned index);
  void splitBlock(Ref block, unsigned oldIndex, unsigned newIndex);
  void insertRemainder(Ref block, unsigned units);
  void glueFreeBlocks();
  Ref allocUnitsRare(unsigned index);
  Ref allocUnits(unsigned index);
  Ref allocContext();
  Ref shrinkUnits(Ref old, unsigned oldUnits, unsigned newUnits);
  void freeUnits(Ref block, unsigned units) { insertNode(block, indexOf(units)); }
  void specialFreeUnit(Ref block);
  void expandTextArea();
  uint32_t usedMemory() const;

  // The model.
  void restart();
  void restore(Ref failedContext);
  Ref cutOff(Ref c, unsigned order);
  void refresh(Ref c, unsigned oldUnits, unsigned scale);
  Ref createSuccessors(bool skip, Ref s1, Ref c);
  Ref reduceOrder(Ref s1, Ref c);
  void updateModel();
  void rescale();
  void nextContext();
  void update1();
  void update1First();
  void update2();
  See *makeEscapeFreq(unsigned numMasked, uint32_t &escapeFreq);
  uint16_t &binarySumm();

  // The range decoder.
  uint8_t readByte();
  void normalize();
  uint32_t threshold(uint32_t total) { return code_ / (range_ /= total); }
  void decodeRange(uint32_t start, uint32_t size);

  std::unique_ptr<uint8_t[]> memory_;
  uint8_t *block_ = nullptr;  // where offsets count from
  uint32_t size_ = 0;
  uint32_t alignOffset_ = 0;  // puts the end of the block on a 4-byte boundary

  Ref text_ = 0, unitsStart_ = 0, loUnit_ = 0, hiUnit_ = 0;
  uint32_t glueCount_ = 0;
  std::array<Ref, kIndexes> freeList_{};
  std::array<uint32_t, kIndexes> stamps_{};  // blocks on each free list
  std::array<uint8_t, kIndexes> indexToUnits_{};
  std::array<uint8_t, 128> unitsToIndex_{};

  Ref minContext_ = 0, maxContext_ = 0, foundState_ = 0;
  unsigned orderFall_ = 0, initEsc_ = 0, prevSuccess_ = 0, maxOrder_ = 0;
  Restoration restoration_ = Restoration::Restart;
  int32_t runLength_ = 0, initRunLength_ = 0;

  std::array<uint8_t, 256> ns2BinIndex_{};
  std::array<uint8_t, 260> ns2Index_{};
  See dummySee_{};
  std::array<std::array<See, 32>, 24> see_{};
  std::array<std::array<uint16_t, 64>, 25> binSumm_{};
  std::array<uint8_t, 256> charMask_{};

  uint32_t range_ = 0, code_ = 0, low_ = 0;
  const uint8_t *next_ = nullptr;
  const uint8_t *end_ = nullptr;
  bool overran_ = false;
};

}  // namespace unzip32::codecs
