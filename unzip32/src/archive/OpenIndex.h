// The index a call works from: the central directory's, or, when that
// cannot be used, the one recovered by walking the local headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "archive/ArchiveFile.h"
#include "archive/ArchiveIndex.h"

namespace unzip32 {

// What a call tells of an archive it had to recover.
struct Recovery {
  size_t entries = 0;     // found by walking the local headers
  uint64_t brokenAt = 0;  // see RecoveredIndex
  bool cutShort = false;
  std::string damage;  // why the central directory could not be used
};

struct OpenedIndex {
  ArchiveIndex index;
  std::optional<Recovery> recovery;  // set when the index was recovered
};

// The index from the central directory; when that cannot be used and the
// file starts with a local header, the recovered one. When the file is the
// last disk of a spanned set, the disks before it are opened into `file`
// first. Raises what readArchiveIndex raises when there is nothing to
// recover, and UZ_NO_ARCHIVE naming a disk that is missing.
OpenedIndex openArchiveIndex(ArchiveFile &file);

}  // namespace unzip32
