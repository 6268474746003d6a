/*
 * Sums entry sizes and collects data spans per entry, leaving the overlap check until every span
 * is known.
 */
#include "archive/EntryTotals.h"

#include <utility>

namespace unzip32 {

void EntryTotalsCounter::add(const EntryInfo &entry) {
  totals_.size = saturatingAdd(totals_.size, entry.size);
  totals_.compressedSize = saturatingAdd(totals_.compressedSize, entry.compressedSize);
  spans_.push_back(dataSpanOf(entry));
}

EntryTotals EntryTotalsCounter::finish(size_t entryCount) {
  totals_.overlaps = findOverlaps(spans_, entryCount);
  spans_ = {};
  // The move leaves both sums set, so a reused counter would add to them.
  return std::move(totals_);
}

}  // namespace unzip32
