// Reading an archive's central directory into a list of entries, and
// checking the entries' data ranges against each other.
#pragma once

#include <cstdint>
#include <vector>

#include "ArchiveFile.h"
#include "EntryInfo.h"

namespace unzip32 {

struct ArchiveIndex {
  std::vector<EntryInfo> entries;
  uint64_t centralDirectoryStart = 0;  // no entry's data may reach past it
  uint32_t commentLength = 0;
};

// Raises UZ_BAD_ARCHIVE when the file is not a zip archive or its central
// directory is damaged, split over several disks, or inconsistent.
ArchiveIndex readArchiveIndex(const ArchiveFile &file);

// By entry index: whether the entry's data range overlaps another entry's.
// Entries that share bytes let one stretch of compressed data be written
// many times over (a "zip bomb").
std::vector<bool> findOverlaps(const std::vector<EntryInfo> &entries);

}  // namespace unzip32
