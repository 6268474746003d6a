// PPMd variant I as Dmitry Shkarin described it, with Dmitry Subbotin's
// carry-less range coder. Every update must match the encoder's step for
// step, the allocator's included: when the model's memory runs out decides
// where it restarts, and so what every later symbol means.

#include "PpmdModel.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace unzip32::codecs {
namespace {

constexpr uint32_t kUnitSize = 12;
constexpr uint32_t kStateSize = 6;
constexpr uint32_t kEmptyNode = 0xFFFFFFFF;
constexpr unsigned kMaxFreq = 124;
constexpr unsigned kIntBits = 7;
constexpr unsigned kPeriodBits = 7;
constexpr unsigned kBinScale = 1u << (kIntBits + kPeriodBits);
constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBot = 1u << 15;

// Context flags: the context was rescaled; it holds a symbol of 0x40 or
// above; the symbol that led to it was 0x40 or above.
constexpr unsigned kFlagRescaled = 1u << 2;
constexpr unsigned kFlagPrevHigh = 1u << 4;

constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
constexpr uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                     0x64A1, 0x5ABC, 0x6632, 0x6051};

// Bit 8 of (symbol + 0xC0) is set for symbols of 0x40 and above; these move
// it to the flag bits 3 and 4.
constexpr unsigned highBits(unsigned symbol) {
  return symbol + 0xC0;
}
constexpr unsigned highFlag3(unsigned bits) {
  return (bits >> 5) & (1u << 3);
}
constexpr unsigned highFlag4(unsigned bits) {
  return (bits >> 4) & (1u << 4);
}

constexpr uint32_t unitBytes(unsigned units) {
  return units * kUnitSize;
}

}  // namespace

PpmdModel::PpmdModel() {
  // Block sizes: 1 to 4 units in steps of 1, then steps of 2 and 3 up to
  // 24, then steps of 4 up to 128.
  unsigned units = 0;
  for (unsigned i = 0; i < kIndexes; ++i) {
    unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
    for (; step > 0; --step) unitsToIndex_[units++] = static_cast<uint8_t>(i);
    indexToUnits_[i] = static_cast<uint8_t>(units);
  }

  ns2BinIndex_[0] = 0;
  ns2BinIndex_[1] = 2;
  std::fill(ns2BinIndex_.begin() + 2, ns2BinIndex_.begin() + 11, uint8_t{4});
  std::fill(ns2BinIndex_.begin() + 11, ns2BinIndex_.end(), uint8_t{6});

  unsigned i = 0;
  for (; i < 5; ++i) ns2Index_[i] = static_cast<uint8_t>(i);
  for (unsigned m = i, k = 1; i < ns2Index_.size(); ++i) {
    ns2Index_[i] = static_cast<uint8_t>(m);
    if (--k == 0) k = ++m - 4;
  }
}

uint16_t PpmdModel::u16(Ref at) const {
  uint16_t value;
  std::memcpy(&value, block_ + at, sizeof value);
  return value;
}

uint32_t PpmdModel::u32(Ref at) const {
  uint32_t value;
  std::memcpy(&value, block_ + at, sizeof value);
  return value;
}

void PpmdModel::setU16(Ref at, unsigned value) {
  const auto narrow = static_cast<uint16_t>(value);
  std::memcpy(block_ + at, &narrow, sizeof narrow);
}

void PpmdModel::setU32(Ref at, uint32_t value) {
  std::memcpy(block_ + at, &value, sizeof value);
}

void PpmdModel::copyState(Ref to, Ref from) {
  std::memcpy(block_ + to, block_ + from, kStateSize);
}

void PpmdModel::swapStates(Ref a, Ref b) {
  uint8_t held[kStateSize];
  std::memcpy(held, block_ + a, kStateSize);
  std::memcpy(block_ + a, block_ + b, kStateSize);
  std::memcpy(block_ + b, held, kStateSize);
}

// Makes `c` a one-symbol context holding `lastState`, its frequency scaled
// down as the encoder does.
void PpmdModel::becomeBinary(Ref c, Ref lastState) {
  setFlags(c, (flags(c) & kFlagPrevHigh) + highFlag3(highBits(symbol(lastState))));
  const Ref one = oneState(c);
  setU8(one, symbol(lastState));
  setFreq(one, (freq(lastState) + 11u) >> 3);
  setSuccessor(one, successor(lastState));
}

bool PpmdModel::allocate(uint32_t size) {
  alignOffset_ = (4 - size) & 3;
  memory_.reset(new (std::nothrow) uint8_t[alignOffset_ + size]);
  if (!memory_) return false;
  block_ = memory_.get();
  size_ = size;
  return true;
}

void PpmdModel::start(unsigned order, Restoration restoration) {
  maxOrder_ = order;
  restoration_ = restoration;
  restart();
}

// ---- The allocator ----

void PpmdModel::insertNode(Ref node, unsigned index) {
  setU32(node, kEmptyNode);
  setU32(node + 4, freeList_[index]);
  setU32(node + 8, unitsOf(index));
  freeList_[index] = node;
  ++stamps_[index];
}

PpmdModel::Ref PpmdModel::removeNode(unsigned index) {
  const Ref node = freeList_[index];
  freeList_[index] = u32(node + 4);
  --stamps_[index];
  return node;
}

// Frees a block of `units` units, as one listed size or as the largest
// listed size below it and a remainder of 1 to 3 units.
void PpmdModel::insertRemainder(Ref block, unsigned units) {
  unsigned index = indexOf(units);
  if (unitsOf(index) != units) {
    const unsigned lower = unitsOf(--index);
    insertNode(block + unitBytes(lower), units - lower - 1);
  }
  insertNode(block, index);
}

void PpmdModel::splitBlock(Ref block, unsigned oldIndex, unsigned newIndex) {
  const unsigned kept = unitsOf(newIndex);
  insertRemainder(block + unitBytes(kept), unitsOf(oldIndex) - kept);
}

// Joins free blocks that lie side by side and files them again by size.
void PpmdModel::glueFreeBlocks() {
  glueCount_ = 1u << 13;
  stamps_.fill(0);
  // A stamp that is not a free block's stops the joining at the gap.
  if (loUnit_ != hiUnit_) setU32(loUnit_, 0);

  // One chain of every free block, each grown by the free blocks after it;
  // a block swallowed so gets 0 units and drops out.
  Ref head = 0;
  Ref last = 0;  // the block whose link is set next; 0: the head
  auto link = [&](Ref to) {
    if (last == 0)
      head = to;
    else
      setU32(last + 4, to);
  };
  for (unsigned i = 0; i < kIndexes; ++i) {
    Ref next = freeList_[i];
    freeList_[i] = 0;
    while (next != 0) {
      const Ref node = next;
      uint32_t units = u32(node + 8);
      link(node);
      next = u32(node + 4);
      if (units == 0) continue;
      last = node;
      for (Ref after = node + units * kUnitSize; u32(after) == kEmptyNode;
           after = node + units * kUnitSize) {
        units += u32(after + 8);
        setU32(after + 8, 0);
        setU32(node + 8, units);
      }
    }
  }
  link(0);

  for (Ref node = head; node != 0;) {
    uint32_t units = u32(node + 8);
    const Ref following = u32(node + 4);
    if (units != 0) {
      for (; units > 128; units -= 128, node += unitBytes(128)) insertNode(node, kIndexes - 1);
      insertRemainder(node, units);
    }
    node = following;
  }
}

PpmdModel::Ref PpmdModel::allocUnitsRare(unsigned index) {
  if (glueCount_ == 0) {
    glueFreeBlocks();
    if (freeList_[index] != 0) return removeNode(index);
  }
  unsigned larger = index;
  do {
    if (++larger == kIndexes) {
      // Take the units from the text area's end, if the text leaves room.
      const uint32_t bytes = unitBytes(unitsOf(index));
      --glueCount_;
      if (unitsStart_ - text_ <= bytes) return 0;
      unitsStart_ -= bytes;
      return unitsStart_;
    }
  } while (freeList_[larger] == 0);
  const Ref block = removeNode(larger);
  splitBlock(block, larger, index);
  return block;
}

PpmdModel::Ref PpmdModel::allocUnits(unsigned index) {
  if (freeList_[index] != 0) return removeNode(index);
  const uint32_t bytes = unitBytes(unitsOf(index));
  if (hiUnit_ - loUnit_ >= bytes) {
    const Ref block = loUnit_;
    loUnit_ += bytes;
    return block;
  }
  return allocUnitsRare(index);
}

PpmdModel::Ref PpmdModel::allocContext() {
  if (hiUnit_ != loUnit_) return hiUnit_ -= kUnitSize;
  if (freeList_[0] != 0) return removeNode(0);
  return allocUnitsRare(0);
}

PpmdModel::Ref PpmdModel::shrinkUnits(Ref old, unsigned oldUnits, unsigned newUnits) {
  const unsigned oldIndex = indexOf(oldUnits);
  const unsigned newIndex = indexOf(newUnits);
  if (oldIndex == newIndex) return old;
  if (freeList_[newIndex] != 0) {
    const Ref block = removeNode(newIndex);
    std::memcpy(block_ + block, block_ + old, unitBytes(newUnits));
    insertNode(old, oldIndex);
    return block;
  }
  splitBlock(old, oldIndex, newIndex);
  return old;
}

void PpmdModel::specialFreeUnit(Ref block) {
  if (block != unitsStart_)
    insertNode(block, 0);
  else
    unitsStart_ += kUnitSize;
}

// Gives the free blocks at the start of the units area back to the text.
void PpmdModel::expandTextArea() {
  std::array<uint32_t, kIndexes> count{};
  if (loUnit_ != hiUnit_) setU32(loUnit_, 0);
  Ref node = unitsStart_;
  while (u32(node) == kEmptyNode) {
    const uint32_t units = u32(node + 8);
    setU32(node, 0);
    ++count[indexOf(units)];
    node += units * kUnitSize;
  }
  unitsStart_ = node;

  // Unlink the blocks just stamped 0 from their lists.
  for (unsigned i = 0; i < kIndexes; ++i) {
    uint32_t left = count[i];
    if (left == 0) continue;
    stamps_[i] -= left;
    Ref previous = 0;  // 0: the list's head
    Ref at = freeList_[i];
    for (;;) {
      const Ref following = u32(at + 4);
      if (u32(at) != 0) {
        previous = at;
      } else {
        if (previous == 0)
          freeList_[i] = following;
        else
          setU32(previous + 4, following);
        if (--left == 0) break;
      }
      at = following;
    }
  }
}

uint32_t PpmdModel::usedMemory() const {
  uint32_t freeUnits = 0;
  for (unsigned i = 0; i < kIndexes; ++i) freeUnits += stamps_[i] * unitsOf(i);
  return size_ - (hiUnit_ - loUnit_) - (unitsStart_ - text_) - unitBytes(freeUnits);
}

// ---- The model ----

void PpmdModel::restart() {
  freeList_.fill(0);
  stamps_.fill(0);
  text_ = alignOffset_;
  hiUnit_ = text_ + size_;
  loUnit_ = unitsStart_ = hiUnit_ - size_ / 8 / kUnitSize * 7 * kUnitSize;
  glueCount_ = 0;

  orderFall_ = maxOrder_;
  runLength_ = initRunLength_ = -static_cast<int32_t>(std::min(maxOrder_, 12u)) - 1;
  prevSuccess_ = 0;

  // The order-0 context, all 256 symbols at frequency 1.
  hiUnit_ -= kUnitSize;
  const Ref root = hiUnit_;
  const Ref states = loUnit_;
  loUnit_ += unitBytes(256 / 2);
  maxContext_ = minContext_ = root;
  foundState_ = states;
  setNumStats(root, 255);
  setFlags(root, 0);
  setSummFreq(root, 256 + 1);
  setStats(root, states);
  setSuffix(root, 0);
  for (unsigned sym = 0; sym < 256; ++sym) {
    const Ref s = states + sym * kStateSize;
    setU8(s, sym);
    setFreq(s, 1);
    setSuccessor(s, 0);
  }

  for (unsigned i = 0, m = 0; m < 25; ++m) {
    while (ns2Index_[i] == m) ++i;
    for (unsigned k = 0; k < 8; ++k) {
      const auto value = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 1));
      for (unsigned r = 0; r < 64; r += 8) binSumm_[m][k + r] = value;
    }
  }
  for (unsigned i = 0, m = 0; m < 24; ++m) {
    while (ns2Index_[i + 3] == m + 3) ++i;
    const auto summ = static_cast<uint16_t>((2 * i + 5) << (kPeriodBits - 4));
    for (See &see : see_[m]) see = See{summ, kPeriodBits - 4, 7};
  }
  dummySee_ = See{0, kPeriodBits, 64};
}

// The memory ran out while the contexts from maxContext_ down to
// `failedContext` were being given the new symbol: takes that symbol back
// out of them, then restarts or cuts the model down.
void PpmdModel::restore(Ref failedContext) {
  text_ = alignOffset_;
  Ref c = maxContext_;
  for (; c != failedContext; c = suffix(c)) {
    const unsigned left = numStats(c) - 1;
    setNumStats(c, left);
    if (left == 0) {
      const Ref s = stats(c);
      becomeBinary(c, s);
      specialFreeUnit(s);
    } else {
      refresh(c, (left + 3) >> 1, 0);
    }
  }
  for (; c != minContext_; c = suffix(c)) {
    if (numStats(c) == 0) {
      const Ref one = oneState(c);
      setFreq(one, (freq(one) + 1u) >> 1);
    } else {
      setSummFreq(c, summFreq(c) + 4);
      if (summFreq(c) > 128 + 4 * numStats(c)) refresh(c, (numStats(c) + 2) >> 1, 1);
    }
  }

  if (restoration_ == Restoration::Restart || usedMemory() < (size_ >> 1)) {
    restart();
  } else {
    while (suffix(maxContext_) != 0) maxContext_ = suffix(maxContext_);
    do {
      cutOff(maxContext_, 0);
      expandTextArea();
    } while (usedMemory() > 3 * (size_ >> 2));
    glueCount_ = 0;
    orderFall_ = maxOrder_;
  }
  minContext_ = maxContext_;
}

// Drops the symbols of `c` and its successors that lead to no context,
// the contexts left with none, and the links past the highest order.
// Returns `c`, or 0 when it was freed.
PpmdModel::Ref PpmdModel::cutOff(Ref c, unsigned order) {
  int ns = static_cast<int>(numStats(c));
  if (ns == 0) {
    const Ref one = oneState(c);
    Ref next = successor(one);
    if (next >= unitsStart_) {
      next = order < maxOrder_ ? cutOff(next, order + 1) : 0;
      setSuccessor(one, next);
      if (next != 0 || order <= 9) return c;
    }
    specialFreeUnit(c);
    return 0;
  }

  const unsigned units = (static_cast<unsigned>(ns) + 2) >> 1;
  Ref states = stats(c);
  {
    // Move the states up, away from the text, when a free block above waits.
    const unsigned index = indexOf(units);
    if (states - unitsStart_ <= (1u << 14) && states <= freeList_[index]) {
      const Ref moved = removeNode(index);
      setStats(c, moved);
      std::memcpy(block_ + moved, block_ + states, unitBytes(units));
      if (states != unitsStart_)
        insertNode(states, index);
      else
        unitsStart_ += unitBytes(unitsOf(index));
      states = moved;
    }
  }

  for (int k = ns; k >= 0; --k) {
    const Ref s = states + static_cast<uint32_t>(k) * kStateSize;
    const Ref next = successor(s);
    if (next < unitsStart_) {
      const Ref last = states + static_cast<uint32_t>(ns--) * kStateSize;
      if (order != 0) {
        if (s != last) copyState(s, last);
      } else {
        swapStates(s, last);
        setSuccessor(last, 0);
      }
    } else {
      setSuccessor(s, order < maxOrder_ ? cutOff(next, order + 1) : 0);
    }
  }

  if (ns != static_cast<int>(numStats(c)) && order != 0) {
    if (ns < 0) {
      freeUnits(states, units);
      specialFreeUnit(c);
      return 0;
    }
    setNumStats(c, static_cast<unsigned>(ns));
    if (ns == 0) {
      becomeBinary(c, states);
      freeUnits(states, units);
    } else {
      refresh(c, units, summFreq(c) > 16 * static_cast<unsigned>(ns) ? 1 : 0);
    }
  }
  return c;
}

// Moves the states of `c` to a block that fits their number and, with
// `scale`, halves their frequencies.
void PpmdModel::refresh(Ref c, unsigned oldUnits, unsigned scale) {
  unsigned i = numStats(c);
  Ref s = shrinkUnits(stats(c), oldUnits, (i + 2) >> 1);
  setStats(c, s);
  if (summFreq(c) >= (1u << 15)) scale = 1;

  unsigned bits = highBits(symbol(s));
  unsigned f = freq(s);
  unsigned escapeFreq = summFreq(c) - f;
  f = (f + scale) >> scale;
  unsigned sum = f;
  setFreq(s, f);
  do {
    s += kStateSize;
    f = freq(s);
    escapeFreq -= f;
    f = (f + scale) >> scale;
    sum += f;
    setFreq(s, f);
    bits |= highBits(symbol(s));
  } while (--i);
  setSummFreq(c, sum + ((escapeFreq + scale) >> scale));
  setFlags(c, (flags(c) & (kFlagPrevHigh + kFlagRescaled * scale)) + highFlag3(bits));
}

// Gives the contexts from `c`'s suffixes up to the found state's the new
// symbol's context of one higher order, creating those that do not exist.
// Returns the context reached, or 0 when the memory ran out.
PpmdModel::Ref PpmdModel::createSuccessors(bool skip, Ref s1, Ref c) {
  const Ref upBranch = successor(foundState_);  // where the text goes on
  std::array<Ref, kMaxOrder + 1> pending;
  unsigned numPending = 0;
  if (!skip) pending[numPending++] = foundState_;

  const uint8_t sym = symbol(foundState_);
  while (suffix(c) != 0) {
    c = suffix(c);
    Ref s;
    if (s1 != 0) {
      s = s1;
      s1 = 0;
    } else if (numStats(c) != 0) {
      for (s = stats(c); symbol(s) != sym; s += kStateSize) {
      }
      if (freq(s) < kMaxFreq - 9) {
        setFreq(s, freq(s) + 1u);
        setSummFreq(c, summFreq(c) + 1);
      }
    } else {
      s = oneState(c);
      const bool suffixBinary = numStats(suffix(c)) == 0;
      setFreq(s, freq(s) + (suffixBinary && freq(s) < 24 ? 1u : 0u));
    }
    const Ref next = successor(s);
    if (next != upBranch) {
      c = next;
      if (numPending == 0) return c;
      break;
    }
    if (numPending == pending.size()) return 0;  // deeper than any order; not reached
    pending[numPending++] = s;
  }

  const uint8_t newSym = u8(upBranch);
  const unsigned newFlags = highFlag4(highBits(sym)) + highFlag3(highBits(newSym));
  unsigned newFreq;
  if (numStats(c) == 0) {
    newFreq = freq(oneState(c));
  } else {
    Ref s = stats(c);
    while (symbol(s) != newSym) s += kStateSize;
    const uint32_t cf = freq(s) - 1u;
    const uint32_t s0 = summFreq(c) - numStats(c) - cf;
    newFreq = 1 + ((2 * cf <= s0) ? (5 * cf > s0 ? 1 : 0) : (cf + 2 * s0 - 3) / s0);
  }

  do {
    const Ref c1 = allocContext();
    if (c1 == 0) return 0;
    setNumStats(c1, 0);
    setFlags(c1, newFlags);
    setU8(oneState(c1), newSym);
    setFreq(oneState(c1), newFreq);
    setSuccessor(oneState(c1), upBranch + 1);
    setSuffix(c1, c);
    setSuccessor(pending[--numPending], c1);
    c = c1;
  } while (numPending != 0);
  return c;
}

// The found state has no successor: points it and the suffixes' states
// that lack one at the text, and returns the first suffix context that has
// a successor for the symbol (creating it from the text if needed), or 0.
PpmdModel::Ref PpmdModel::reduceOrder(Ref s1, Ref c) {
  const Ref start = c;
  const Ref upBranch = text_;
  const uint8_t sym = symbol(foundState_);
  setSuccessor(foundState_, upBranch);
  ++orderFall_;

  Ref s = 0;
  for (;;) {
    if (s1 != 0) {
      c = suffix(c);
      s = s1;
      s1 = 0;
    } else {
      if (suffix(c) == 0) return c;
      c = suffix(c);
      if (numStats(c) != 0) {
        for (s = stats(c); symbol(s) != sym; s += kStateSize) {
        }
        if (freq(s) < kMaxFreq - 9) {
          setFreq(s, freq(s) + 2u);
          setSummFreq(c, summFreq(c) + 2);
        }
      } else {
        s = oneState(c);
        setFreq(s, freq(s) + (freq(s) < 32 ? 1u : 0u));
      }
    }
    if (successor(s) != 0) break;
    setSuccessor(s, upBranch);
    ++orderFall_;
  }

  if (successor(s) <= upBranch) {
    const Ref found = foundState_;
    foundState_ = s;
    setSuccessor(s, createSuccessors(false, 0, c));
    foundState_ = found;
  }
  const Ref next = successor(s);
  if (orderFall_ == 1 && start == maxContext_) {
    setSuccessor(foundState_, next);
    --text_;
  }
  return next;
}

void PpmdModel::updateModel() {
  Ref minSuccessor = successor(foundState_);
  const unsigned fFreq = freq(foundState_);
  const uint8_t fSymbol = symbol(foundState_);

  // The symbol's state in the suffix context gains too.
  Ref s = 0;
  if (fFreq < kMaxFreq / 4 && suffix(minContext_) != 0) {
    const Ref c = suffix(minContext_);
    if (numStats(c) == 0) {
      s = oneState(c);
      if (freq(s) < 32) setFreq(s, freq(s) + 1u);
    } else {
      s = stats(c);
      if (symbol(s) != fSymbol) {
        do {
          s += kStateSize;
        } while (symbol(s) != fSymbol);
        if (freq(s) >= freq(s - kStateSize)) {
          swapStates(s, s - kStateSize);
          s -= kStateSize;
        }
      }
      if (freq(s) < kMaxFreq - 9) {
        setFreq(s, freq(s) + 2u);
        setSummFreq(c, summFreq(c) + 2);
      }
    }
  }

  Ref c = maxContext_;
  if (orderFall_ == 0 && minSuccessor != 0) {
    const Ref next = createSuccessors(true, s, minContext_);
    if (next == 0) {
      setSuccessor(foundState_, 0);
      restore(c);
      return;
    }
    setSuccessor(foundState_, next);
    minContext_ = maxContext_ = next;
    return;
  }

  setU8(text_++, fSymbol);
  if (text_ >= unitsStart_) {
    restore(c);
    return;
  }
  Ref maxSuccessor = text_;

  if (minSuccessor == 0) {
    const Ref next = reduceOrder(s, minContext_);
    if (next == 0) {
      restore(c);
      return;
    }
    minSuccessor = next;
  } else if (minSuccessor < unitsStart_) {
    const Ref next = createSuccessors(false, s, minContext_);
    if (next == 0) {
      restore(c);
      return;
    }
    minSuccessor = next;
  }

  if (--orderFall_ == 0) {
    maxSuccessor = minSuccessor;
    if (maxContext_ != minContext_) --text_;
  }

  // Add the symbol to every context from the longest down to the one it
  // was found in.
  const unsigned flag = highFlag3(highBits(fSymbol));
  const unsigned ns = numStats(minContext_);
  const uint32_t s0 = summFreq(minContext_) - ns - fFreq;
  for (; c != minContext_; c = suffix(c)) {
    const unsigned ns1 = numStats(c);
    uint32_t sum;
    if (ns1 != 0) {
      if ((ns1 & 1) != 0) {
        // An even number of states fills its units: grow by one unit.
        const unsigned oldUnits = (ns1 + 1) >> 1;
        const unsigned index = indexOf(oldUnits);
        if (index != indexOf(oldUnits + 1)) {
          const Ref grown = allocUnits(index + 1);
          if (grown == 0) {
            restore(c);
            return;
          }
          const Ref old = stats(c);
          std::memcpy(block_ + grown, block_ + old, unitBytes(oldUnits));
          insertNode(old, index);
          setStats(c, grown);
        }
      }
      sum = summFreq(c) + (3 * ns1 + 1 < ns ? 1u : 0u);
    } else {
      const Ref first = allocUnits(0);
      if (first == 0) {
        restore(c);
        return;
      }
      const Ref one = oneState(c);
      unsigned f = freq(one);
      setU8(first, symbol(one));
      setSuccessor(first, successor(one));
      setStats(c, first);
      f = f < kMaxFreq / 4 - 1 ? f << 1 : kMaxFreq - 4;
      setFreq(first, f);
      sum = f + initEsc_ + (ns > 2 ? 1u : 0u);
    }

    const Ref added = stats(c) + (ns1 + 1) * kStateSize;
    uint32_t cf = 2 * (sum + 6) * fFreq;
    const uint32_t sf = s0 + sum;
    setU8(added, fSymbol);
    setNumStats(c, ns1 + 1);
    setSuccessor(added, maxSuccessor);
    setFlags(c, flags(c) | flag);
    if (cf < 6 * sf) {
      cf = 1u + (cf > sf ? 1u : 0u) + (cf >= 4 * sf ? 1u : 0u);
      sum += 4;
    } else {
      cf = 4u + (cf > 9 * sf ? 1u : 0u) + (cf > 12 * sf ? 1u : 0u) + (cf > 15 * sf ? 1u : 0u);
      sum += cf;
    }
    setSummFreq(c, sum);
    setFreq(added, cf);
  }
  maxContext_ = minContext_ = minSuccessor;
}

// Halves the frequencies of the current context, keeping its states sorted
// by frequency, and drops the states that fall to zero.
void PpmdModel::rescale() {
  const Ref mc = minContext_;
  const Ref states = stats(mc);
  Ref s = foundState_;
  // The found state goes first.
  if (s != states) {
    uint8_t held[kStateSize];
    std::memcpy(held, block_ + s, kStateSize);
    for (; s != states; s -= kStateSize) copyState(s, s - kStateSize);
    std::memcpy(block_ + s, held, kStateSize);
  }

  unsigned sum = freq(s);
  unsigned escapeFreq = summFreq(mc) - sum;
  const unsigned adder = orderFall_ != 0 ? 1 : 0;
  sum = (sum + 4 + adder) >> 1;
  setFreq(s, sum);
  for (unsigned i = numStats(mc); i > 0; --i) {
    s += kStateSize;
    unsigned f = freq(s);
    escapeFreq -= f;
    f = (f + adder) >> 1;
    sum += f;
    setFreq(s, f);
    if (f > freq(s - kStateSize)) {
      uint8_t held[kStateSize];
      std::memcpy(held, block_ + s, kStateSize);
      Ref at = s;
      do {
        copyState(at, at - kStateSize);
        at -= kStateSize;
      } while (at != states && f > freq(at - kStateSize));
      std::memcpy(block_ + at, held, kStateSize);
    }
  }

  if (freq(s) == 0) {
    unsigned zeros = 0;
    do {
      ++zeros;
      s -= kStateSize;
    } while (freq(s) == 0);
    escapeFreq += zeros;
    const unsigned oldStats = numStats(mc);
    const unsigned newStats = oldStats - zeros;
    setNumStats(mc, newStats);
    const unsigned oldUnits = (oldStats + 2) >> 1;
    if (newStats == 0) {
      const unsigned f = std::min((2 * freq(states) + escapeFreq - 1) / escapeFreq, kMaxFreq / 3);
      setFlags(mc, (flags(mc) & kFlagPrevHigh) + highFlag3(highBits(symbol(states))));
      const Ref one = oneState(mc);
      copyState(one, states);
      setFreq(one, f);
      foundState_ = one;
      insertNode(states, indexOf(oldUnits));
      return;
    }
    const unsigned newUnits = (newStats + 2) >> 1;
    if (oldUnits != newUnits) setStats(mc, shrinkUnits(states, oldUnits, newUnits));
  }
  setSummFreq(mc, sum + escapeFreq - (escapeFreq >> 1));
  setFlags(mc, flags(mc) | kFlagRescaled);
  foundState_ = stats(mc);
}

PpmdModel::See *PpmdModel::makeEscapeFreq(unsigned numMasked, uint32_t &escapeFreq) {
  const Ref mc = minContext_;
  const unsigned ns = numStats(mc);
  if (ns == 255) {
    escapeFreq = 1;
    return &dummySee_;
  }
  See *see = &see_[ns2Index_[ns + 2] - 3u][(summFreq(mc) > 11 * (ns + 1) ? 1u : 0u) +
                                           (2 * ns < numStats(suffix(mc)) + numMasked ? 2u : 0u) +
                                           flags(mc)];
  const unsigned r = see->summ >> see->shift;
  see->summ = static_cast<uint16_t>(see->summ - r);
  escapeFreq = r + (r == 0 ? 1u : 0u);
  return see;
}

uint16_t &PpmdModel::binarySumm() {
  const Ref mc = minContext_;
  const unsigned runBit = (static_cast<uint32_t>(runLength_) >> 26) & 0x20;
  return binSumm_[ns2Index_[freq(oneState(mc)) - 1u]]
                 [prevSuccess_ + runBit + ns2BinIndex_[numStats(suffix(mc))] + flags(mc)];
}

void PpmdModel::nextContext() {
  const Ref next = successor(foundState_);
  if (orderFall_ == 0 && next >= unitsStart_)
    maxContext_ = minContext_ = next;
  else
    updateModel();
}

void PpmdModel::update1() {
  Ref s = foundState_;
  const unsigned f = freq(s) + 4u;
  setSummFreq(minContext_, summFreq(minContext_) + 4);
  setFreq(s, f);
  if (f > freq(s - kStateSize)) {
    swapStates(s, s - kStateSize);
    foundState_ = s -= kStateSize;
    if (f > kMaxFreq) rescale();
  }
  nextContext();
}

void PpmdModel::update1First() {
  const Ref s = foundState_;
  const unsigned f = freq(s);
  const unsigned sum = summFreq(minContext_);
  prevSuccess_ = 2 * f >= sum ? 1 : 0;
  runLength_ += static_cast<int32_t>(prevSuccess_);
  setSummFreq(minContext_, sum + 4);
  setFreq(s, f + 4);
  if (f + 4 > kMaxFreq) rescale();
  nextContext();
}

void PpmdModel::update2() {
  const Ref s = foundState_;
  const unsigned f = freq(s) + 4u;
  runLength_ = initRunLength_;
  setSummFreq(minContext_, summFreq(minContext_) + 4);
  setFreq(s, f);
  if (f > kMaxFreq) rescale();
  updateModel();
}

// ---- The range decoder ----

uint8_t PpmdModel::readByte() {
  if (next_ == end_) {
    overran_ = true;
    return 0;
  }
  return *next_++;
}

bool PpmdModel::startRange() {
  code_ = 0;
  range_ = 0xFFFFFFFF;
  low_ = 0;
  for (size_t i = 0; i < kRangeStartBytes; ++i) code_ = (code_ << 8) | readByte();
  return code_ < 0xFFFFFFFF;
}

// Shifts bytes in while the top bytes of the interval's ends agree, or the
// interval is too narrow (then it is cut to end at the next multiple of
// kBot, which the encoder does too, and no carry can arise).
void PpmdModel::normalize() {
  for (;;) {
    if ((low_ ^ (low_ + range_)) >= kTop) {
      if (range_ >= kBot) return;
      range_ = (0 - low_) & (kBot - 1);
    }
    code_ = (code_ << 8) | readByte();
    range_ <<= 8;
    low_ <<= 8;
  }
}

void PpmdModel::decodeRange(uint32_t start, uint32_t size) {
  start *= range_;
  low_ += start;
  code_ -= start;
  range_ *= size;
}

int PpmdModel::decodeSymbol() {
  const Ref mc = minContext_;
  if (numStats(mc) != 0) {
    Ref s = stats(mc);
    const uint32_t summ = std::min<uint32_t>(summFreq(mc), range_);
    uint32_t count = threshold(summ);
    const uint32_t hiCount = count;
    if (count < freq(s)) {
      decodeRange(0, freq(s));
      normalize();
      foundState_ = s;
      const uint8_t sym = symbol(s);
      update1First();
      return sym;
    }
    count -= freq(s);
    prevSuccess_ = 0;
    for (unsigned i = numStats(mc); i > 0; --i) {
      s += kStateSize;
      if (count < freq(s)) {
        decodeRange(hiCount - count, freq(s));
        normalize();
        foundState_ = s;
        const uint8_t sym = symbol(s);
        update1();
        return sym;
      }
      count -= freq(s);
    }
    if (hiCount >= summ) return kDamaged;
    const uint32_t seen = hiCount - count;
    decodeRange(seen, summ - seen);
    charMask_.fill(0xFF);
    for (Ref at = stats(mc); at <= s; at += kStateSize) charMask_[symbol(at)] = 0;
  } else {
    const Ref s = oneState(mc);
    uint16_t &prob = binarySumm();
    uint32_t p = prob;
    const uint32_t size0 = (range_ >> 14) * p;
    p -= (p + (1u << (kPeriodBits - 2))) >> kPeriodBits;
    if (code_ < size0) {
      prob = static_cast<uint16_t>(p + (1u << kIntBits));
      range_ = size0;
      normalize();
      const unsigned f = freq(s);
      const uint8_t sym = symbol(s);
      foundState_ = s;
      prevSuccess_ = 1;
      ++runLength_;
      setFreq(s, f + (f < 196 ? 1u : 0u));
      nextContext();
      return sym;
    }
    prob = static_cast<uint16_t>(p);
    initEsc_ = kExpEscape[p >> 10];
    low_ += size0;
    code_ -= size0;
    range_ = (range_ & ~(kBinScale - 1)) - size0;
    charMask_.fill(0xFF);
    charMask_[symbol(s)] = 0;
    prevSuccess_ = 0;
  }

  // Escapes: on to shorter contexts, counting only the symbols not yet
  // ruled out.
  for (;;) {
    normalize();
    Ref c = minContext_;
    const unsigned numMasked = numStats(c);
    do {
      ++orderFall_;
      if (suffix(c) == 0) return kEndMark;
      c = suffix(c);
    } while (numStats(c) == numMasked);

    const Ref states = stats(c);
    const Ref statesEnd = states + (numStats(c) + 1) * kStateSize;
    uint32_t hiCount = 0;
    for (Ref at = states; at != statesEnd; at += kStateSize)
      hiCount += charMask_[symbol(at)] != 0 ? freq(at) : 0u;
    minContext_ = c;

    uint32_t escapeFreq;
    See *see = makeEscapeFreq(numMasked, escapeFreq);
    const uint32_t freqSum = escapeFreq + hiCount;
    const uint32_t total = std::min(freqSum, range_);
    uint32_t count = threshold(total);

    if (count < hiCount) {
      Ref s = states;
      uint32_t below = 0;  // the masked-in frequencies before s
      for (;; s += kStateSize) {
        const uint32_t f = charMask_[symbol(s)] != 0 ? freq(s) : 0u;
        if (count < below + f) break;
        below += f;
      }
      decodeRange(below, freq(s));
      normalize();
      if (see->shift < kPeriodBits && --see->count == 0) {
        see->summ = static_cast<uint16_t>(see->summ << 1);
        see->count = static_cast<uint8_t>(3u << see->shift++);
      }
      foundState_ = s;
      const uint8_t sym = symbol(s);
      update2();
      return sym;
    }
    if (count >= total) return kDamaged;
    decodeRange(hiCount, total - hiCount);
    see->summ = static_cast<uint16_t>(see->summ + freqSum);
    for (Ref at = states; at != statesEnd; at += kStateSize) charMask_[symbol(at)] = 0;
  }
}

}  // namespace unzip32::codecs
