#include "archive/LocalHeader.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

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

// The records of small entries lie side by side, so a thread reads a block of
// them at once and serves the records after the first from it: one read for
// many tiny entries instead of one each. Larger records are read on their own,
// when their entry is decoded.
constexpr size_t kRecordBlock = 64u << 10;
constexpr size_t kRecordFromBlockLimit = 4u << 10;

struct RecordBlock {
  uint64_t generation = 0;  // of the file it was read from; 0 for none
  uint64_t offset = 0;
  std::vector<uint8_t> bytes;
};

// Up to `want` bytes at `offset`, of which `readable` may be read (up to the
// central directory); sets `got` to how many there are (fewer only at the
// file's end). They stay valid until this thread reads the next record.
const uint8_t *recordBytes(const ArchiveFile &file, uint64_t offset, size_t want, size_t readable,
                           std::vector<uint8_t> &buffer, size_t &got) {
  if (want > kRecordFromBlockLimit) {
    buffer.resize(want);
    got = file.readSome(offset, buffer.data(), want);
    return buffer.data();
  }
  thread_local RecordBlock block;
  const bool held = block.generation == file.generation() && offset >= block.offset &&
                    offset - block.offset <= block.bytes.size() &&
                    want <= block.bytes.size() - (offset - block.offset);
  if (!held) {
    block.generation = 0;
    block.offset = offset;
    block.bytes.resize(std::min(std::max(want, kRecordBlock), readable));
    block.bytes.resize(file.readSome(offset, block.bytes.data(), block.bytes.size()));
    block.generation = file.generation();
  }
  const size_t at = static_cast<size_t>(offset - block.offset);
  got = std::min(want, block.bytes.size() - at);
  return block.bytes.data() + at;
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
  const size_t readable = static_cast<size_t>(std::min<uint64_t>(available, SIZE_MAX));
  size_t got = 0;
  const uint8_t *header =
      recordBytes(file, entry.localHeaderOffset, static_cast<size_t>(std::min(want, available)),
                  readable, buffer, got);
  if (got < kLocalHeaderSize) badData("the archive is truncated");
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
  if (dataWanted > 0 && dataStart + dataWanted <= got) record.data = header + dataStart;
  return record;
}

uint64_t locateEntryData(const ArchiveFile &file, uint64_t directoryStart, const EntryInfo &entry) {
  std::vector<uint8_t> buffer;
  return readLocalRecord(file, directoryStart, entry, 0, buffer).offset;
}

}  // namespace unzip32
