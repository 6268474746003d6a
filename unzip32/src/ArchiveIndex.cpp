#include "ArchiveIndex.h"

#include <algorithm>
#include <vector>

#include "ByteReader.h"
#include "DosTime.h"
#include "EngineError.h"
#include "ExtraFields.h"
#include "UnZip32.h"
#include "ZipSignatures.h"

namespace unzip32 {

namespace {

constexpr size_t kEndSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kCentralSize = 46;
constexpr size_t kMaxCommentLength = 0xFFFF;
// How many end-record candidates to try, newest first, before giving up.
constexpr int kMaxEndCandidates = 8;
constexpr size_t kDirectoryChunk = 1 << 20;

[[noreturn]] void damaged(const std::string &reason) {
  throw EngineError(UZ_BAD_ARCHIVE, reason);
}

struct EndRecord {
  uint64_t position = 0;  // where the directory must end: the end record or the ZIP64 end record
  uint64_t entryCount = 0;
  uint64_t directorySize = 0;
  uint64_t directoryOffset = 0;
  uint32_t commentLength = 0;
  bool zip64 = false;
};

// Reads the ZIP64 end record the locator before `endPosition` points at.
bool readZip64End(const ArchiveFile &file, uint64_t endPosition, EndRecord &end) {
  if (endPosition < kZip64LocatorSize) return false;
  uint8_t locator[kZip64LocatorSize];
  file.readAt(endPosition - kZip64LocatorSize, locator, sizeof locator);
  ByteReader loc(locator, sizeof locator);
  if (loc.u32() != kZip64LocatorSignature) return false;
  uint32_t disk = loc.u32();
  uint64_t offset = loc.u64();
  uint32_t disks = loc.u32();
  if (disk != 0 || disks > 1) damaged("split archives are not supported");

  // The record normally sits right before its locator; data in front of the
  // archive shifts it from where the locator says.
  uint64_t expected = endPosition - kZip64LocatorSize;
  uint8_t record[kZip64EndSize];
  uint64_t at = offset;
  bool found = false;
  if (offset <= file.size() && file.size() - offset >= kZip64EndSize) {
    file.readAt(offset, record, sizeof record);
    found = le32(record) == kZip64EndSignature;
  }
  if (!found && expected >= kZip64EndSize) {
    at = expected - kZip64EndSize;
    file.readAt(at, record, sizeof record);
    found = le32(record) == kZip64EndSignature;
  }
  if (!found) damaged("the ZIP64 end record is missing");
  ByteReader r(record, sizeof record);
  r.skip(4 + 8 + 2 + 2);
  uint32_t thisDisk = r.u32();
  uint32_t directoryDisk = r.u32();
  uint64_t entriesOnDisk = r.u64();
  end.entryCount = r.u64();
  end.directorySize = r.u64();
  end.directoryOffset = r.u64();
  if (thisDisk != 0 || directoryDisk != 0 || entriesOnDisk != end.entryCount)
    damaged("split archives are not supported");
  end.position = at;
  end.zip64 = true;
  return true;
}

EndRecord parseEnd(const ArchiveFile &file, const uint8_t *p, uint64_t position) {
  ByteReader r(p, kEndSize);
  r.skip(4);
  uint16_t disk = r.u16();
  uint16_t directoryDisk = r.u16();
  uint16_t entriesOnDisk = r.u16();
  uint16_t entries = r.u16();
  EndRecord end;
  end.directorySize = r.u32();
  end.directoryOffset = r.u32();
  end.commentLength = r.u16();
  end.entryCount = entries;
  end.position = position;
  if (!readZip64End(file, position, end)) {
    if (disk != 0 || directoryDisk != 0 || entriesOnDisk != entries)
      damaged("split archives are not supported");
  }
  return end;
}

// Streams the central directory in bounded chunks.
class DirectoryReader {
 public:
  DirectoryReader(const ArchiveFile &file, uint64_t start, uint64_t size)
      : file_(file), next_(start), end_(start + size) {}

  bool atEnd() const { return pos_ == buffer_.size() && next_ == end_; }

  // Makes `n` bytes available at data(); false when the directory ends first.
  bool ensure(size_t n) {
    if (buffer_.size() - pos_ >= n) return true;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos_));
    pos_ = 0;
    uint64_t want = std::max<uint64_t>(n - buffer_.size(), kDirectoryChunk);
    want = std::min(want, end_ - next_);
    size_t old = buffer_.size();
    buffer_.resize(old + want);
    file_.readAt(next_, buffer_.data() + old, want);
    next_ += want;
    return buffer_.size() >= n;
  }
  const uint8_t *data() const { return buffer_.data() + pos_; }
  void consume(size_t n) { pos_ += n; }

 private:
  const ArchiveFile &file_;
  uint64_t next_;
  uint64_t end_;
  std::vector<uint8_t> buffer_;
  size_t pos_ = 0;
};

EntryInfo readCentralRecord(DirectoryReader &dir, uint64_t shift, DosTimeConverter &dosTime) {
  if (!dir.ensure(kCentralSize) || le32(dir.data()) != kCentralSignature)
    damaged("the central directory is damaged");
  ByteReader r(dir.data(), kCentralSize);
  r.skip(4);
  EntryInfo entry;
  entry.madeBy = r.u16();
  r.skip(2);  // version needed
  entry.flags = r.u16();
  entry.storedMethod = r.u16();
  entry.method = entry.storedMethod;
  entry.dosTime = r.u16();
  entry.dosDate = r.u16();
  entry.crc = r.u32();
  CentralRecordFields record{};
  record.compressedSize32 = r.u32();
  record.size32 = r.u32();
  uint16_t nameLength = r.u16();
  uint16_t extraLength = r.u16();
  uint16_t commentLength = r.u16();
  record.diskStart16 = r.u16();
  r.skip(2);  // internal attributes
  entry.externalAttributes = r.u32();
  record.localOffset32 = r.u32();
  dir.consume(kCentralSize);

  size_t variable = size_t{nameLength} + extraLength + commentLength;
  if (!dir.ensure(variable)) damaged("the central directory is truncated");
  const char *text = reinterpret_cast<const char *>(dir.data());
  entry.storedName.assign(text, nameLength);
  std::string extra(text + nameLength, extraLength);
  dir.consume(variable);

  entry.compressedSize = record.compressedSize32;
  entry.size = record.size32;
  entry.localHeaderOffset = record.localOffset32;
  decodeNameTimeAndExtras(extra, record, dosTime, entry);
  entry.storedName.shrink_to_fit();
  if (entry.localHeaderOffset > UINT64_MAX - shift) damaged("an entry's offset is out of range");
  entry.localHeaderOffset += shift;
  return entry;
}

bool tryDirectory(const ArchiveFile &file, const EndRecord &end, ArchiveIndex &index) {
  if (end.directoryOffset > end.position || end.directorySize > end.position - end.directoryOffset)
    return false;
  // Data in front of the archive (a self-extractor) moves everything by the
  // same amount; a directory that does not end where the end record starts
  // is only accepted when it is found at the shifted place.
  uint64_t shift = end.position - end.directoryOffset - end.directorySize;
  uint64_t start = end.directoryOffset + shift;
  if (end.entryCount == 0 && end.directorySize == 0) {
    index.centralDirectoryStart = start;
    return true;
  }
  if (end.directorySize < kCentralSize) return false;
  uint8_t signature[4];
  file.readAt(start, signature, 4);
  if (le32(signature) != kCentralSignature) return false;

  DirectoryReader dir(file, start, end.directorySize);
  std::vector<EntryInfo> entries;
  DosTimeConverter dosTime;
  while (!dir.atEnd()) {
    entries.push_back(readCentralRecord(dir, shift, dosTime));
    entries.back().index = entries.size() - 1;
  }
  uint64_t found = entries.size();
  // Writers without ZIP64 let the 16-bit count wrap past 65,535 entries.
  bool countMatches = found == end.entryCount || (!end.zip64 && (found & 0xFFFF) == end.entryCount);
  if (!countMatches) damaged("the entry count does not match the central directory");
  index.entries = std::move(entries);
  index.centralDirectoryStart = start;
  return true;
}

}  // namespace

ArchiveIndex readArchiveIndex(const ArchiveFile &file) {
  if (file.size() < kEndSize) damaged("not a zip archive (the file is too short)");
  uint64_t tailSize = std::min<uint64_t>(file.size(), kEndSize + kMaxCommentLength);
  uint64_t tailStart = file.size() - tailSize;
  std::vector<uint8_t> tail(tailSize);
  file.readAt(tailStart, tail.data(), tail.size());

  // The last end signature is normally the record; one inside a comment is
  // not, so a candidate that leads nowhere gives way to the one before it.
  // A record whose comment length reaches exactly to the end of the file is
  // tried before any other: a fake one inside a comment rarely does, and an
  // empty fake directory would otherwise "succeed" with entries missing.
  // Records followed by stray bytes are tried only when no exact one works.
  int candidates = 0;
  std::string firstFailure;
  for (const bool exactOnly : {true, false}) {
    int tried = 0;
    for (size_t i = tail.size() - kEndSize + 1; i-- > 0 && tried < kMaxEndCandidates;) {
      if (le32(tail.data() + i) != kEndSignature) continue;
      const uint64_t commentLength = le16(tail.data() + i + kEndSize - 2);
      const bool exact = tailStart + i + kEndSize + commentLength == file.size();
      if (exact != exactOnly) continue;
      ++tried;
      try {
        EndRecord end = parseEnd(file, tail.data() + i, tailStart + i);
        ArchiveIndex index;
        if (tryDirectory(file, end, index)) {
          index.commentLength = end.commentLength;
          return index;
        }
        if (candidates == 0) firstFailure = "the central directory is missing or misplaced";
      } catch (const EngineError &e) {
        if (e.result() != UZ_BAD_ARCHIVE) throw;
        if (candidates == 0) firstFailure = e.what();
      }
      ++candidates;
    }
  }
  if (candidates == 0) {
    // No end record at all: a file that starts like a zip archive was cut
    // short (a broken download), anything else is not a zip archive.
    uint8_t start[4] = {};
    if (file.readSome(0, start, sizeof start) == sizeof start && le32(start) == kLocalSignature)
      damaged("the archive is truncated or damaged (its central directory is missing)");
    damaged("not a zip archive (no zip end record was found)");
  }
  damaged(firstFailure);
}

}  // namespace unzip32
