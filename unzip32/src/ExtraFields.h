// The extra fields of a central directory record that change what an entry is.
#pragma once

#include <cstdint>
#include <string>

#include "DosTime.h"
#include "EntryInfo.h"

namespace unzip32 {

struct CentralRecordFields {
  uint32_t size32;
  uint32_t compressedSize32;
  uint32_t localOffset32;
  uint16_t diskStart16;
};

// Applies ZIP64 sizes and offset, the Unicode path, the extended and NTFS
// timestamps and the AES method to `entry`. Raises UZ_BAD_ARCHIVE when a
// ZIP64 field lacks a value the record's saturated fields call for.
void applyExtraFields(const std::string &extra, const CentralRecordFields &record,
                      EntryInfo &entry);

// What a central record and a local header both carry, decoded into
// `entry` from its raw name, flags, DOS time and the record's extra fields:
// the UTF-8 name (code page 437 unless flagged or valid UTF-8), the
// modification time, then applyExtraFields. `storedName` is kept only when it
// differs from the name. Raises what applyExtraFields raises.
void decodeNameTimeAndExtras(const std::string &extra, const CentralRecordFields &record,
                             DosTimeConverter &dosTime, EntryInfo &entry);

}  // namespace unzip32
