#include "archive/EntryOverlaps.h"

#include <algorithm>

#include "archive/LocalHeader.h"

namespace unzip32 {

std::vector<bool> findOverlaps(const std::vector<EntryInfo> &entries) {
  std::vector<size_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return entries[a].localHeaderOffset < entries[b].localHeaderOffset;
  });
  std::vector<bool> overlaps(entries.size(), false);
  uint64_t reach = 0;  // the furthest end of the data seen so far
  size_t reacher = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    const EntryInfo &e = entries[order[k]];
    if (k > 0 && e.localHeaderOffset < reach) {
      overlaps[order[k]] = true;
      overlaps[reacher] = true;
    }
    // The data follows a local header of at least its fixed size.
    uint64_t end = e.localHeaderOffset + kLocalHeaderSize + e.compressedSize;
    if (end < e.localHeaderOffset) end = UINT64_MAX;
    if (k == 0 || end > reach) {
      reach = end;
      reacher = order[k];
    }
  }
  return overlaps;
}

}  // namespace unzip32
