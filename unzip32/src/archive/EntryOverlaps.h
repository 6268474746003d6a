// Checking the entries' data ranges against each other.
#pragma once

#include <vector>

#include "archive/EntryInfo.h"

namespace unzip32 {

// By entry index: whether the entry's data range overlaps another entry's.
// Entries that share bytes let one stretch of compressed data be written
// many times over (a "zip bomb").
std::vector<bool> findOverlaps(const std::vector<EntryInfo> &entries);

}  // namespace unzip32
