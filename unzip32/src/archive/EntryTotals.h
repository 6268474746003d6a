// Sums over all of an archive's entries, gathered one entry at a time in a
// pass that reads every entry anyway: the sizes a call reports before it
// extracts, and which entries share data, which it must know before it
// writes the first one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/EntryInfo.h"
#include "archive/EntryOverlaps.h"

namespace unzip32 {

// Sums of sizes saturate: sizes that lie must not wrap around to small ones.
inline uint64_t saturatingAdd(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

struct EntryTotals {
  uint64_t size = 0;  // saturating, as every sum here
  uint64_t compressedSize = 0;
  std::vector<bool> overlaps;  // by entry index: its data overlaps another entry's
};

class EntryTotalsCounter {
 public:
  // `expected` entries are room made up front; more may come.
  explicit EntryTotalsCounter(size_t expected) { spans_.reserve(expected); }
  // Counts `entry`, whose index must be set.
  void add(const EntryInfo &entry);
  // The totals of the `entryCount` entries added.
  EntryTotals finish(size_t entryCount);

 private:
  EntryTotals totals_;
  std::vector<DataSpan> spans_;
};

}  // namespace unzip32
