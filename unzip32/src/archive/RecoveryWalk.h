// Recovering the entries of an archive whose central directory cannot be
// used (cut off, overwritten, inconsistent): the local headers are walked
// from the start of the file, and every entry whose data can be delimited
// becomes an entry of the index, to be decoded and checked as usual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "archive/ArchiveFile.h"
#include "archive/ArchiveIndex.h"

namespace unzip32 {

struct RecoveredIndex {
  ArchiveIndex index;
  // Where the walk stopped: the first byte no entry could be read from, or
  // the start of what follows the last entry.
  uint64_t brokenAt = 0;
  bool cutShort = false;  // the walk ended before any central directory record
};

// Whether the file starts as a zip archive does, with a local header; only
// such files are walked.
bool startsWithLocalHeader(const ArchiveFile &file);

// Walks the local headers from the start of the file, in one pass and
// bounded memory. Entries with sizes in their header are skipped over; for
// those whose sizes follow their data (a data descriptor) the data is read
// up to the first descriptor whose compressed size matches the bytes before
// it; a descriptor without its signature is recognised only where a record
// or the end of the file follows it. Unreadable stretches are crossed by
// searching for the next local header. Entries carry no file modes: recovered links and devices are
// written, if at all, as plain files.
RecoveredIndex recoverArchiveIndex(const ArchiveFile &file);

}  // namespace unzip32
