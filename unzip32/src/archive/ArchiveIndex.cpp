#include "archive/ArchiveIndex.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "UnZip32.h"
#include "archive/DosTime.h"
#include "archive/ExtraFields.h"
#include "archive/NameEncoding.h"
#include "archive/ZipSignatures.h"
#include "common/ByteReader.h"
#include "common/EngineError.h"

namespace unzip32 {

constexpr size_t kDirectoryChunk = 1 << 20;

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

namespace {

constexpr size_t kEndSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kCentralSize = 46;
constexpr size_t kMaxCommentLength = 0xFFFF;
// How many end-record candidates to try, newest first, before giving up.
constexpr int kMaxEndCandidates = 8;

[[noreturn]] void badArchive(const std::string &reason) {
  throw EngineError(UZ_BAD_ARCHIVE, reason);
}

struct EndRecord {
  uint64_t position = 0;  // where the directory must end: the end record or the ZIP64 end record
  uint64_t entryCount = 0;
  uint64_t entriesOnDisk = 0;  // the directory's records on the disk of this record
  uint64_t directorySize = 0;
  uint64_t directoryOffset = 0;
  uint32_t disk = 0;           // the disk this record is on, the last one
  uint32_t directoryDisk = 0;  // the disk the directory starts on
  uint32_t commentLength = 0;
  bool zip64 = false;
  // Where a ZIP64 end record with values of no use starts: the directory
  // may still end there.
  std::optional<uint64_t> rejectedZip64At;
};

// Whether the record's disk numbers coherently describe several disks: this
// record on a disk after the first, the directory starting on it or before,
// and no more of the directory on this disk than in all.
bool claimsSeveralDisks(const EndRecord &end) {
  return end.disk > 0 && end.directoryDisk <= end.disk && end.entriesOnDisk <= end.entryCount;
}

// The ZIP64 end record at `at`, when one is there and its values are
// plausible: it ends before its locator, and its directory lies before it
// and has room for its entries. Anything else is no ZIP64 end record; where
// only its signature is right, that place is kept in `rejectedZip64At`.
bool readZip64Record(const ArchiveFile &file, uint64_t at, uint64_t locatorPosition,
                     EndRecord &end) {
  if (at > locatorPosition || locatorPosition - at < kZip64EndSize) return false;
  uint8_t record[kZip64EndSize];
  file.readAt(at, record, sizeof record);
  ByteReader r(record, sizeof record);
  if (r.u32() != kZip64EndSignature) return false;
  const uint64_t recordSize = r.u64();  // not counting its signature and this field
  r.skip(2 + 2);                        // versions
  EndRecord found;
  found.disk = r.u32();
  found.directoryDisk = r.u32();
  found.entriesOnDisk = r.u64();
  found.entryCount = r.u64();
  found.directorySize = r.u64();
  found.directoryOffset = r.u64();
  // A central record takes at least kCentralSize bytes.
  if (recordSize > locatorPosition - at - 12 || found.entriesOnDisk > found.entryCount ||
      found.entryCount > found.directorySize / kCentralSize || found.directoryOffset > at ||
      found.directorySize > at - found.directoryOffset) {
    if (!end.rejectedZip64At) end.rejectedZip64At = at;
    return false;
  }
  found.position = at;
  found.commentLength = end.commentLength;
  found.zip64 = true;
  end = found;
  return true;
}

// Replaces `end` with the ZIP64 end record when the bytes before
// `endPosition` are a locator that points at one. Bytes that only spell the
// locator's signature (the tail of a comment, say) are no locator.
bool readZip64End(const ArchiveFile &file, uint64_t endPosition, EndRecord &end) {
  if (endPosition < kZip64LocatorSize) return false;
  const uint64_t locatorPosition = endPosition - kZip64LocatorSize;
  uint8_t locator[kZip64LocatorSize];
  file.readAt(locatorPosition, locator, sizeof locator);
  ByteReader loc(locator, sizeof locator);
  if (loc.u32() != kZip64LocatorSignature) return false;
  const uint32_t recordDisk = loc.u32();
  const uint64_t offset = file.diskStart(recordDisk) + loc.u64();
  // The record normally sits right before its locator; data in front of the
  // archive shifts it from where the locator says.
  return readZip64Record(file, offset, locatorPosition, end) ||
         (locatorPosition >= kZip64EndSize &&
          readZip64Record(file, locatorPosition - kZip64EndSize, locatorPosition, end));
}

EndRecord parseEnd(const ArchiveFile &file, const uint8_t *p, uint64_t position) {
  ByteReader r(p, kEndSize);
  r.skip(4);
  EndRecord end;
  end.disk = r.u16();
  end.directoryDisk = r.u16();
  end.entriesOnDisk = r.u16();
  end.entryCount = r.u16();
  end.directorySize = r.u32();
  end.directoryOffset = r.u32();
  end.commentLength = r.u16();
  end.position = position;
  readZip64End(file, position, end);
  return end;
}

EntryInfo readCentralRecord(DirectoryReader &dir, uint64_t shift, DosTimeConverter &dosTime,
                            uint16_t &diskStart) {
  if (!dir.ensure(kCentralSize) || le32(dir.data()) != kCentralSignature)
    badArchive("the central directory is damaged");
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
  SaturatedFields record{};
  record.compressedSize32 = r.u32();
  record.size32 = r.u32();
  uint16_t nameLength = r.u16();
  uint16_t extraLength = r.u16();
  uint16_t commentLength = r.u16();
  diskStart = r.u16();
  r.skip(2);  // internal attributes
  entry.externalAttributes = r.u32();
  record.localOffset32 = r.u32();
  dir.consume(kCentralSize);

  size_t variable = size_t{nameLength} + extraLength + commentLength;
  if (!dir.ensure(variable)) badArchive("the central directory is truncated");
  const char *text = reinterpret_cast<const char *>(dir.data());
  entry.storedName.assign(text, nameLength);
  std::string extra(text + nameLength, extraLength);
  dir.consume(variable);

  entry.compressedSize = record.compressedSize32;
  entry.size = record.size32;
  entry.localHeaderOffset = record.localOffset32;
  decodeNameTimeAndExtras(extra, record, dosTime, entry);
  entry.storedName.shrink_to_fit();
  if (entry.localHeaderOffset > UINT64_MAX - shift) badArchive("an entry's offset is out of range");
  entry.localHeaderOffset += shift;
  return entry;
}

// The next record as an entry, its offset placed in the file; `diskStart`
// is the disk the record says the entry starts on.
EntryInfo readEntry(const ArchiveFile &file, DirectoryReader &dir, uint64_t shift,
                    DosTimeConverter &dosTime, uint16_t &diskStart) {
  EntryInfo entry = readCentralRecord(dir, shift, dosTime, diskStart);
  entry.localHeaderOffset += file.diskStart(diskStart);
  return entry;
}

// Reads the directory the end record describes into `index`; false when it
// is not where the record says. `severalDisks` tells whether the entries
// start on the disks the record counts, some after the first.
bool tryDirectory(const ArchiveFile &file, const EndRecord &end, ArchiveIndex &index,
                  bool &severalDisks) {
  severalDisks = false;
  // Offsets count from the start of their disk; in a spanned set that is
  // where the disk's part starts, otherwise the file's start.
  const uint64_t directoryOffset = file.diskStart(end.directoryDisk) + end.directoryOffset;
  if (directoryOffset > end.position || end.directorySize > end.position - directoryOffset)
    return false;
  // Data in front of the archive (a self-extractor) moves everything by the
  // same amount; a directory that does not end where the end record starts
  // is only accepted when it is found at the shifted place.
  uint64_t shift = end.position - directoryOffset - end.directorySize;
  uint64_t start = directoryOffset + shift;
  if (end.entryCount == 0 && end.directorySize == 0) {
    index.centralDirectoryStart = start;
    return true;
  }
  if (end.directorySize < kCentralSize) return false;
  uint8_t signature[4];
  file.readAt(start, signature, 4);
  if (le32(signature) != kCentralSignature) return false;

  DirectoryReader dir(file, start, end.directorySize);
  DosTimeConverter dosTime;
  LegacyNames legacy;
  // Room for as many entries as the records claim, within what fits in the
  // directory's size.
  EntryTotalsCounter totals(
      static_cast<size_t>(std::min<uint64_t>(end.entryCount, end.directorySize / kCentralSize)));
  uint64_t found = 0;
  bool laterDisk = false, beyondLastDisk = false;
  while (!dir.atEnd()) {
    uint16_t diskStart = 0;
    EntryInfo entry = readEntry(file, dir, shift, dosTime, diskStart);
    if (entry.legacyName) legacy.add(entry.rawName());
    entry.index = static_cast<size_t>(found);
    totals.add(entry);
    ++found;
    laterDisk |= diskStart > 0;
    beyondLastDisk |= diskStart > end.disk;
  }
  severalDisks = laterDisk && !beyondLastDisk;
  // Writers without ZIP64 let the 16-bit count wrap past 65,535 entries.
  bool countMatches = found == end.entryCount || (!end.zip64 && (found & 0xFFFF) == end.entryCount);
  if (!countMatches) badArchive("the entry count does not match the central directory");
  index.entries.clear();
  index.records = DirectoryRecords{start, end.directorySize, shift};
  index.entryCount = static_cast<size_t>(found);
  index.legacyPage = legacy.likelyPage();
  index.centralDirectoryStart = start;
  index.totals = totals.finish(index.entryCount);
  return true;
}

// Raises SpannedArchive for a file that is one disk of several, and
// refuses a byte-split set whose disk numbers say it is spanned as well.
[[noreturn]] void splitArchive(const ArchiveFile &file, const EndRecord &end) {
  if (file.singlePart()) throw SpannedArchive(end.disk);
  badArchive("split archives are not supported");
}

// The directory `end` describes, read into `index`; false when it is not
// where the record says. An archive is taken as split only when the disk
// numbers agree: the end record's, and the entries' where the directory is
// here to read (one that starts on an earlier disk is not expected to read
// here), or the first disk lies beside the file. Disk numbers that disagree
// are damage, ignored when the directory is sound. Once the disks of a
// spanned set are open, its disk numbers place its records.
bool readDirectory(const ArchiveFile &file, const EndRecord &end, ArchiveIndex &index) {
  const bool severalDisks = claimsSeveralDisks(end) && !file.spanned();
  const bool directoryElsewhere = severalDisks && end.directoryDisk < end.disk;
  bool found = false, entriesOnSeveralDisks = false;
  try {
    found = tryDirectory(file, end, index, entriesOnSeveralDisks);
  } catch (const SpannedArchive &) {
    throw;
  } catch (const EngineError &e) {
    if (e.result() == UZ_BAD_ARCHIVE && directoryElsewhere) splitArchive(file, end);
    throw;
  }
  if (found ? severalDisks && (entriesOnSeveralDisks || file.firstDiskBeside())
            : directoryElsewhere)
    splitArchive(file, end);
  if (found) index.commentLength = end.commentLength;
  return found;
}

}  // namespace

ArchiveIndex readArchiveIndex(const ArchiveFile &file) {
  if (file.size() < kEndSize) badArchive("not a zip archive (the file is too short)");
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
        if (readDirectory(file, end, index)) return index;
        if (end.rejectedZip64At) {
          end.position = *end.rejectedZip64At;
          if (readDirectory(file, end, index)) return index;
        }
        if (candidates == 0) firstFailure = "the central directory is missing or misplaced";
      } catch (const SpannedArchive &) {
        throw;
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
      badArchive("the archive is truncated or damaged (its central directory is missing)");
    badArchive("not a zip archive (no zip end record was found)");
  }
  badArchive(firstFailure);
}

EntryWindows::EntryWindows(const ArchiveFile &file, const ArchiveIndex &index)
    : file_(file), index_(index) {
  if (index.records)
    reader_ = std::make_unique<DirectoryReader>(file, index.records->start, index.records->size);
}

EntryWindows::~EntryWindows() = default;

bool EntryWindows::next(std::vector<EntryInfo> &window) {
  window.clear();
  const size_t total = index_.size();
  if (nextEntry_ >= total) return false;
  const size_t count = std::min(windowEntries_, total - nextEntry_);
  windowEntries_ = std::min(windowEntries_ * 4, kWindowEntries);
  window.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (!index_.records) {
      window.push_back(index_.entries[nextEntry_ + i]);
      continue;
    }
    uint16_t diskStart = 0;
    window.push_back(readEntry(file_, *reader_, index_.records->shift, dosTime_, diskStart));
    EntryInfo &entry = window.back();
    entry.index = nextEntry_ + i;
    if (entry.legacyName) readLegacyName(entry, index_.legacyPage);
  }
  nextEntry_ += count;
  return true;
}

}  // namespace unzip32
