#include "archive/LocalHeader.h"

#include <algorithm>
#include <string>

#include "UnZip32.h"
#include "archive/ZipSignatures.h"
#include "common/ByteReader.h"
#include "common/EngineError.h"

namespace unzip32 {

namespace {

// Room for the local extra fields, read together with the header.
constexpr size_t kLocalExtraAllowance = 64;

[[noreturn]] void badData(const std::string &reason) {
  throw EngineError(UZ_BAD_DATA, reason);
}

}  // namespace

std::optional<LocalHeaderFields> parseLocalHeaderFields(const uint8_t *bytes) {
  ByteReader r(bytes, kLocalHeaderSize);
  if (r.u32() != kLocalSignature) return std::nullopt;
  r.skip(2);  // version needed
  LocalHeaderFields fields{};
  fields.flags = r.u16();
  fields.method = r.u16();
  fields.dosTime = r.u16();
  fields.dosDate = r.u16();
  fields.crc = r.u32();
  fields.compressedSize32 = r.u32();
  fields.size32 = r.u32();
  fields.nameLength = r.u16();
  fields.extraLength = r.u16();
  return fields;
}

LocalRecord readLocalRecord(const ArchiveFile &file, uint64_t directoryStart,
                            const EntryInfo &entry, uint64_t dataWanted,
                            std::vector<uint8_t> &buffer) {
  if (entry.localHeaderOffset > directoryStart ||
      directoryStart - entry.localHeaderOffset < kLocalHeaderSize)
    badData("the entry's local header lies outside the archive's data");
  uint64_t available = directoryStart - entry.localHeaderOffset;
  uint64_t want = kLocalHeaderSize + entry.rawName().size() + kLocalExtraAllowance + dataWanted;
  buffer.resize(static_cast<size_t>(std::min(want, available)));
  size_t got = file.readSome(entry.localHeaderOffset, buffer.data(), buffer.size());
  if (got < kLocalHeaderSize) badData("the archive is truncated");
  const uint8_t *header = buffer.data();
  const std::optional<LocalHeaderFields> fields = parseLocalHeaderFields(header);
  if (!fields) badData("the entry's local header is missing");
  const uint16_t nameLength = fields->nameLength;
  const uint16_t extraLength = fields->extraLength;
  if (fields->method != entry.storedMethod || (fields->flags & 1) != (entry.flags & 1))
    badData("the entry's local header disagrees with the central directory");
  const std::string &storedName = entry.rawName();
  if (nameLength != storedName.size() || got < kLocalHeaderSize + nameLength ||
      storedName.compare(0, nameLength, reinterpret_cast<const char *>(header + kLocalHeaderSize),
                         nameLength) != 0)
    badData("the entry's local name disagrees with the central directory");
  uint64_t dataStart = kLocalHeaderSize + nameLength + extraLength;
  if (dataStart > available || entry.compressedSize > available - dataStart)
    badData("the entry's data runs into the central directory");
  LocalRecord record{entry.localHeaderOffset + dataStart};
  if (dataWanted > 0 && dataStart + dataWanted <= got) record.data = buffer.data() + dataStart;
  return record;
}

uint64_t locateEntryData(const ArchiveFile &file, uint64_t directoryStart, const EntryInfo &entry) {
  std::vector<uint8_t> buffer;
  return readLocalRecord(file, directoryStart, entry, 0, buffer).offset;
}

}  // namespace unzip32
