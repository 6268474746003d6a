// Reading an entry's local header, which stands before its data, and
// checking it against what the central directory says.
#pragma once

#include <cstdint>
#include <vector>

#include "ArchiveFile.h"
#include "EntryInfo.h"

namespace unzip32 {

constexpr size_t kLocalHeaderSize = 30;

struct LocalRecord {
  uint64_t offset;                // where the data starts in the file
  const uint8_t *data = nullptr;  // the data, when the same read brought it
};

// Reads and checks the local header of `entry`; no entry's data may reach
// past `directoryStart`. With `dataWanted` bytes the data is read along with
// the header into `buffer` when it fits, so a small entry costs one read.
// Raises UZ_BAD_DATA when the header is missing, disagrees with the central
// directory, or its data runs into the directory.
LocalRecord readLocalRecord(const ArchiveFile &file, uint64_t directoryStart,
                            const EntryInfo &entry, uint64_t dataWanted,
                            std::vector<uint8_t> &buffer);

// Where an entry's data starts, after checking its local header.
uint64_t locateEntryData(const ArchiveFile &file, uint64_t directoryStart, const EntryInfo &entry);

}  // namespace unzip32
