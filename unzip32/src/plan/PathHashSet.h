// A set of path hashes in one flat table: 8 bytes a slot, at most three
// quarters full, where a node-based set takes some 40 bytes an element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace unzip32 {

class PathHashSet {
 public:
  // Makes room for `count` hashes without growing.
  void reserve(size_t count);
  // True when `hash` was not in the set yet.
  bool insert(uint64_t hash);
  bool contains(uint64_t hash) const;
  size_t size() const { return size_ + (hasZero_ ? 1 : 0); }

 private:
  // The slot that holds `hash`, or the empty one where it would go.
  size_t slotOf(uint64_t hash) const;
  void rehash(size_t slotCount);

  std::vector<uint64_t> slots_;  // 0 marks an empty slot
  size_t size_ = 0;              // hashes in `slots_`
  bool hasZero_ = false;         // the hash 0, which has no slot
};

}  // namespace unzip32
