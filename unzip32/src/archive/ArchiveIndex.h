// Reading an archive's central directory into a list of entries.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/ArchiveFile.h"
#include "archive/EntryInfo.h"
#include "common/EngineError.h"

namespace unzip32 {

struct ArchiveIndex {
  std::vector<EntryInfo> entries;
  uint64_t centralDirectoryStart = 0;  // no entry's data may reach past it
  uint32_t commentLength = 0;
};

// Raised by readArchiveIndex for a single file that is the last disk of a
// spanned set; a caller that does not open the other disks sees an archive
// refused as split.
class SpannedArchive : public EngineError {
 public:
  explicit SpannedArchive(uint32_t lastDisk)
      : EngineError(UZ_BAD_ARCHIVE, "split archives are not supported"), lastDisk_(lastDisk) {}
  uint32_t lastDisk() const { return lastDisk_; }

 private:
  uint32_t lastDisk_;
};

// Raises UZ_BAD_ARCHIVE when the file is not a zip archive or its central
// directory is damaged or inconsistent, and SpannedArchive when the file
// is one disk of several whose other disks are not open yet.
ArchiveIndex readArchiveIndex(const ArchiveFile &file);

}  // namespace unzip32
