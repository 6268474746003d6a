#include "LocalHeader.h"

#include <algorithm>
#include <string>

#include "ByteReader.h"
#include "EngineError.h"
#include "UnZip32.h"
#include "ZipSignatures.h"

namespace unzip32 {

namespace {

// Room for the local extra fields, read together with the header.
constexpr size_t kLocalExtraAllowance = 64;

[[noreturn]] void damaged(const std::string &reason) {
  throw EngineError(UZ_BAD_DATA, reason);
}

}  // namespace

LocalRecord readLocalRecord(const ArchiveFile &file, uint64_t directoryStart,
                            const EntryInfo &entry, uint64_t dataWanted,
                            std::vector<uint8_t> &buffer) {
  if (entry.localHeaderOffset > directoryStart ||
      directoryStart - entry.localHeaderOffset < kLocalHeaderSize)
    damaged("the entry's local header lies outside the archive's data");
  uint64_t available = directoryStart - entry.localHeaderOffset;
  uint64_t want = kLocalHeaderSize + entry.rawName().size() + kLocalExtraAllowance + dataWanted;
  buffer.resize(static_cast<size_t>(std::min(want, available)));
  size_t got = file.readSome(entry.localHeaderOffset, buffer.data(), buffer.size());
  if (got < kLocalHeaderSize) damaged("the archive is truncated");
  const uint8_t *header = buffer.data();
  if (le32(header) != kLocalSignature) damaged("the entry's local header is missing");
  uint16_t flags = le16(header + 6);
  uint16_t method = le16(header + 8);
  uint16_t nameLength = le16(header + 26);
  uint16_t extraLength = le16(header + 28);
  if (method != entry.storedMethod || (flags & 1) != (entry.flags & 1))
    damaged("the entry's local header disagrees with the central directory");
  const std::string &storedName = entry.rawName();
  if (nameLength != storedName.size() || got < kLocalHeaderSize + nameLength ||
      storedName.compare(0, nameLength, reinterpret_cast<const char *>(header + kLocalHeaderSize),
                         nameLength) != 0)
    damaged("the entry's local name disagrees with the central directory");
  uint64_t dataStart = kLocalHeaderSize + nameLength + extraLength;
  if (dataStart > available || entry.compressedSize > available - dataStart)
    damaged("the entry's data runs into the central directory");
  LocalRecord record{entry.localHeaderOffset + dataStart};
  if (dataWanted > 0 && dataStart + dataWanted <= got) record.data = buffer.data() + dataStart;
  return record;
}

uint64_t locateEntryData(const ArchiveFile &file, uint64_t directoryStart, const EntryInfo &entry) {
  std::vector<uint8_t> buffer;
  return readLocalRecord(file, directoryStart, entry, 0, buffer).offset;
}

}  // namespace unzip32
