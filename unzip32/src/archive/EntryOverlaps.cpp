/*
 * Finds entries whose byte ranges collide in one pass over the spans sorted by start, comparing
 * each with the furthest end reached so far.
 */
#include "archive/EntryOverlaps.h"

#include <algorithm>

#include "archive/LocalHeader.h"

namespace unzip32 {

DataSpan dataSpanOf(const EntryInfo &entry) {
  uint64_t end = entry.localHeaderOffset + kLocalHeaderSize + entry.compressedSize;
  // A sum that wraps below the start is pinned to the maximum.
  if (end < entry.localHeaderOffset) end = UINT64_MAX;
  return {entry.localHeaderOffset, end, static_cast<uint32_t>(entry.index)};
}

std::vector<bool> findOverlaps(std::vector<DataSpan> &spans, size_t entryCount) {
  std::sort(spans.begin(), spans.end(), [](const DataSpan &a, const DataSpan &b) {
    return a.start != b.start ? a.start < b.start : a.entry < b.entry;
  });
  std::vector<bool> overlaps(entryCount, false);
  uint64_t reach = 0;  // the furthest end of the data seen so far
  uint32_t reacher = 0;
  for (size_t k = 0; k < spans.size(); ++k) {
    const DataSpan &span = spans[k];
    // A span that starts exactly at `reach` only touches. With 0-100, 10-20 and 30-40, the third
    // is compared with 100, not 20.
    if (k > 0 && span.start < reach) {
      overlaps[span.entry] = true;
      overlaps[reacher] = true;
    }
    if (k == 0 || span.end > reach) {
      reach = span.end;
      reacher = span.entry;
    }
  }
  return overlaps;
}

}  // namespace unzip32
