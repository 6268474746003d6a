// The extra fields of a central record or a local header that change what an entry is.
#pragma once

#include <cstdint>
#include <string>

#include "archive/DosTime.h"
#include "archive/EntryInfo.h"

namespace unzip32 {

// The 32-bit fields of a central record or a local header that a ZIP64
// extra field stands in for when they are saturated (0xFFFFFFFF). A local
// header has no offset: its `localOffset32` stays 0.
struct SaturatedFields {
  uint32_t size32;
  uint32_t compressedSize32;
  uint32_t localOffset32;
};

// Applies ZIP64 sizes and offset, the Unicode path, the extended and NTFS
// timestamps and the AES method to `entry`. Raises UZ_BAD_ARCHIVE when a
// ZIP64 field lacks a value the record's saturated fields call for.
void applyExtraFields(const std::string &extra, const SaturatedFields &record, EntryInfo &entry);

// What a central record and a local header both carry, decoded into
// `entry` from its raw name, flags, DOS time and the record's extra fields:
// the UTF-8 name (read as code page 437 and marked `legacyName` unless
// flagged or valid UTF-8), the
// modification time, then applyExtraFields. `storedName` is kept only when it
// differs from the name. Raises what applyExtraFields raises.
void decodeNameTimeAndExtras(const std::string &extra, const SaturatedFields &record,
                             DosTimeConverter &dosTime, EntryInfo &entry);

}  // namespace unzip32
