// Reading an entry's local header, which stands before its data, and
// checking it against what the central directory says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "archive/ArchiveFile.h"
#include "archive/EntryInfo.h"

namespace unzip32 {

constexpr size_t kLocalHeaderSize = 30;

// The fixed fields of a local header, the signature checked.
struct LocalHeaderFields {
  uint16_t flags;
  uint16_t method;
  uint16_t dosTime;
  uint16_t dosDate;
  uint32_t crc;
  uint32_t compressedSize32;
  uint32_t size32;
  uint16_t nameLength;
  uint16_t extraLength;
};

// The fields of the kLocalHeaderSize bytes at `bytes`; nothing when they do
// not start with the local header's signature.
std::optional<LocalHeaderFields> parseLocalHeaderFields(const uint8_t *bytes);

struct LocalRecord {
  uint64_t offset;                // where the data starts in the file
  const uint8_t *data = nullptr;  // the data, when the same read brought it
};

// Reads and checks the local header of `entry`; no entry's data may reach
// past `directoryStart`. With `dataWanted` bytes the data is read along with
// the header when it fits, into `buffer` or, for a small entry, a block of
// the archive this thread keeps, which serves the next small entries' reads
// too. `data` is valid until the thread reads the next local record.
// Raises UZ_BAD_DATA when the header is missing, disagrees with the central
// directory, or its data runs into the directory.
LocalRecord readLocalRecord(const ArchiveFile &file, uint64_t directoryStart,
                            const EntryInfo &entry, uint64_t dataWanted,
                            std::vector<uint8_t> &buffer);

// Where an entry's data starts, after checking its local header.
uint64_t locateEntryData(const ArchiveFile &file, uint64_t directoryStart, const EntryInfo &entry);

}  // namespace unzip32
