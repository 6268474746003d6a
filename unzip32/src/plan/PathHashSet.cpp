#include "plan/PathHashSet.h"

#include <algorithm>
#include <bit>

namespace unzip32 {

namespace {

constexpr size_t kMinSlots = 64;

// Whether `count` hashes leave a table of `slots` at most three quarters full.
bool roomFor(size_t count, size_t slots) {
  return count <= slots / 4 * 3;
}

}  // namespace

void PathHashSet::reserve(size_t count) {
  size_t slots = std::max(kMinSlots, std::bit_ceil(count));
  if (!roomFor(count, slots)) slots *= 2;
  if (slots > slots_.size()) rehash(slots);
}

bool PathHashSet::insert(uint64_t hash) {
  if (hash == 0) {
    const bool added = !hasZero_;
    hasZero_ = true;
    return added;
  }
  if (!roomFor(size_ + 1, slots_.size())) rehash(std::max(kMinSlots, slots_.size() * 2));
  uint64_t &slot = slots_[slotOf(hash)];
  if (slot == hash) return false;
  slot = hash;
  ++size_;
  return true;
}

bool PathHashSet::contains(uint64_t hash) const {
  if (hash == 0) return hasZero_;
  return !slots_.empty() && slots_[slotOf(hash)] == hash;
}

size_t PathHashSet::slotOf(uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  // Fibonacci hashing spreads hashes that differ only in their high bits;
  // then linear probing up to the hash or an empty slot.
  size_t slot = static_cast<size_t>((hash * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  while (slots_[slot] != 0 && slots_[slot] != hash) slot = (slot + 1) & mask;
  return slot;
}

void PathHashSet::rehash(size_t slotCount) {
  std::vector<uint64_t> old = std::move(slots_);
  slots_.assign(slotCount, 0);
  for (uint64_t hash : old)
    if (hash != 0) slots_[slotOf(hash)] = hash;
}

}  // namespace unzip32
