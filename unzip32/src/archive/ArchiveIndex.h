// Reading an archive's central directory into a list of entries.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/ArchiveFile.h"
#include "archive/EntryInfo.h"

namespace unzip32 {

struct ArchiveIndex {
  std::vector<EntryInfo> entries;
  uint64_t centralDirectoryStart = 0;  // no entry's data may reach past it
  uint32_t commentLength = 0;
};

// Raises UZ_BAD_ARCHIVE when the file is not a zip archive or its central
// directory is damaged, split over several disks, or inconsistent.
ArchiveIndex readArchiveIndex(const ArchiveFile &file);

}  // namespace unzip32
