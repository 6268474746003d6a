// Writes zip archives byte for byte, so a test can state exactly which field
// holds what, including values that lie.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Compress.h"

namespace ziptest {

constexpr uint16_t kFlagEncrypted = 1u << 0;
constexpr uint16_t kFlagDataDescriptor = 1u << 3;
constexpr uint16_t kFlagUtf8 = 1u << 11;

// The "made by" host systems that decide how external attributes read.
constexpr uint8_t kHostDos = 0;
constexpr uint8_t kHostUnix = 3;
constexpr uint8_t kHostNtfs = 10;
constexpr uint8_t kHostMacOs = 19;

struct DosDateTime {
  uint16_t time = 0;
  uint16_t date = 0;
};
DosDateTime dosDateTime(int year, int month, int day, int hour, int minute, int second);

struct EntrySpec {
  std::string name;     // the name field's bytes, as stored
  std::string content;  // the uncompressed data
  uint16_t method = kStored;
  uint16_t flags = 0;
  uint8_t host = kHostUnix;
  uint32_t externalAttributes = 0100644u << 16;
  DosDateTime modified = dosDateTime(2021, 6, 15, 12, 30, 20);
  std::string localExtra;    // extra fields of the local header
  std::string centralExtra;  // extra fields of the central record
  std::string comment;
  bool dataDescriptor = false;      // CRC and sizes after the data (flag bit 3)
  bool descriptorSignature = true;  // the descriptor's optional signature
  bool zip64 = false;               // sizes and offset in ZIP64 extra fields
  // 32-bit fields and no ZIP64 field also for values of exactly 0xFFFFFFFF,
  // as some writers store them.
  bool noZip64AtMax32 = false;
  std::optional<uint32_t> crc;             // a CRC-32 to store instead of the real one
  std::optional<uint64_t> size;            // an uncompressed size to store instead
  std::optional<uint64_t> compressedSize;  // a compressed size to store instead
  std::optional<std::string> compressed;   // bytes to store instead of compressing `content`
  std::optional<std::string> localName;    // a different name in the local header
  // Writes no local record: the central record points at this offset instead
  // (relative to the archive's start, which a hole is part of), e.g. at
  // another entry's data.
  std::optional<uint64_t> localOffset;
};

struct ArchiveSpec {
  std::vector<EntrySpec> entries;
  std::string comment;
  std::string prefix;  // bytes in front of the archive, as a self-extractor's stub
  // true: offsets count from the file's first byte (as `zip -A` leaves them);
  // false: from the archive's own start (a stub simply put in front).
  bool offsetsIncludePrefix = true;
  // Zero bytes before everything else, counted in the offsets but left out
  // of the bytes buildZip returns: the caller writes them as a hole
  // (writeAfterHole), so an archive can reach past 4 GiB at no cost.
  uint64_t hole = 0;
  bool zip64End = false;                       // ZIP64 end record and locator even when not needed
  std::optional<uint64_t> declaredEntryCount;  // a count to store instead of the real one
};

std::string buildZip(const ArchiveSpec &archive);
std::string buildZip(const std::vector<EntrySpec> &entries);

// The bytes of an entry's local header, data and descriptor as buildZip writes them.
std::string localRecord(const EntrySpec &entry);
// The size of that local header alone (where its data starts).
size_t localHeaderSize(const EntrySpec &entry);

// Shorthands for the common entry kinds (Unix permission bits in the external attributes).
EntrySpec fileEntry(std::string name, std::string content, uint16_t method = kStored);
EntrySpec folderEntry(std::string name);  // the name should end with '/'
EntrySpec symlinkEntry(std::string name, std::string target);
// An entry whose Unix mode (type and permission bits, as st_mode) is `mode`.
EntrySpec unixEntry(std::string name, std::string content, uint32_t mode);

// Extra fields (header id, size, payload).
std::string extraField(uint16_t id, const std::string &payload);
// 0x7075: version 1, the CRC-32 of the header's name field, the UTF-8 name.
std::string unicodePathExtra(const std::string &headerName, const std::string &utf8Name);
std::string unicodePathExtraWithCrc(uint32_t nameCrc, const std::string &utf8Name);
// 0x5455 with the modification time only (seconds since 1970, UTC).
std::string extendedTimestampExtra(int64_t modified);
// 0x000a: modification, access and creation time in 100 ns units since 1601.
std::string ntfsTimesExtra(int64_t modified, uint32_t hundredNanoseconds = 0);
// Puts one extra field into both the local and the central header.
void addExtra(EntrySpec &entry, const std::string &extra);

// Content that compresses well but is not trivial.
std::string sampleText(size_t size, unsigned seed = 1);
// Content that does not compress.
std::string noise(size_t size, unsigned seed = 1);

}  // namespace ziptest
