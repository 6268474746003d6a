// Checking the entries' data ranges against each other.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/EntryInfo.h"

namespace unzip32 {

// The bytes an entry's local header and data may take.
struct DataSpan {
  uint64_t start = 0;  // the local header
  uint64_t end = 0;
  uint32_t entry = 0;  // its index
};

// From the first byte of the local header to the end of the data, which
// follows a header of at least its fixed size.
DataSpan dataSpanOf(const EntryInfo &entry);

// By entry index, for `entryCount` entries: whether the entry's data range
// overlaps another entry's. Entries that share bytes let one stretch of
// compressed data be written many times over (a "zip bomb"). Sorts `spans`.
std::vector<bool> findOverlaps(std::vector<DataSpan> &spans, size_t entryCount);

}  // namespace unzip32
