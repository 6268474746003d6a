#include "archive/ArchiveFile.h"

#include <algorithm>
#include <atomic>

#include "UnZip32.h"
#include "archive/PartNames.h"
#include "common/EngineError.h"
#include "platform/System.h"

namespace unzip32 {

namespace {

[[noreturn]] void missingPart(const std::string &path) {
  throw EngineError(UZ_NO_ARCHIVE, "the split archive's part '" + partName(path) + "' is missing");
}

// What opening one part gave; `reason` says why it failed.
struct Opening {
  enum Outcome { Open, Missing, NotRegular, Unreadable } outcome = Open;
  std::string reason;
};

Opening openPart(const std::string &path, platform::Descriptor &fd, uint64_t &size) {
  if (platform::Error error = platform::openForReading(path, fd))
    return {error.kind == platform::Error::Missing ? Opening::Missing : Opening::Unreadable,
            error.text()};
  if (!platform::regularFileSize(fd, size)) {
    platform::close(fd);
    fd = platform::kNoDescriptor;
    return {Opening::NotRegular, "not a regular file"};
  }
  platform::adviseSequential(fd);
  return {};
}

// Raises UZ_NO_ARCHIVE for a part after the first that could not be opened.
[[noreturn]] void partFailed(const std::string &path, const Opening &opening) {
  if (opening.outcome == Opening::Missing) missingPart(path);
  throw EngineError(UZ_NO_ARCHIVE, "cannot open the split archive's part '" + partName(path) +
                                       "': " + opening.reason);
}

bool partIsThere(const std::string &path) {
  platform::Descriptor fd = platform::kNoDescriptor;
  uint64_t size = 0;
  const bool open = openPart(path, fd, size).outcome == Opening::Open;
  platform::close(fd);
  return open;
}

}  // namespace

namespace {
uint64_t newGeneration() {
  static std::atomic<uint64_t> last = 0;
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace

ArchiveFile::ArchiveFile(const std::string &path) : path_(path), generation_(newGeneration()) {
  Part first;
  const Opening opening = openPart(path, first.fd, first.size);
  if (opening.outcome == Opening::NotRegular) throw EngineError(UZ_NO_ARCHIVE, opening.reason);
  if (opening.outcome != Opening::Open)
    throw EngineError(UZ_NO_ARCHIVE, "cannot open archive: " + opening.reason);
  parts_.push_back(first);
  size_ = first.size;
  try {
    openByteSplitParts();
  } catch (...) {
    closeAll();
    throw;
  }
}

ArchiveFile::~ArchiveFile() {
  closeAll();
}

void ArchiveFile::closeAll() {
  for (Part &part : parts_) platform::close(part.fd);
  parts_.clear();
}

// The parts after "name.zip.001", one open each, up to the first missing
// one; a part found after that gap means the gap is a lost part.
void ArchiveFile::openByteSplitParts() {
  for (unsigned number = 2;; ++number) {
    const std::optional<std::string> next = byteSplitPartPath(path_, number);
    if (!next) return;
    Part part;
    const Opening opening = openPart(*next, part.fd, part.size);
    if (opening.outcome == Opening::Missing) {
      if (partIsThere(*byteSplitPartPath(path_, number + 1))) missingPart(*next);
      return;
    }
    if (opening.outcome != Opening::Open) partFailed(*next, opening);
    part.start = size_;
    parts_.push_back(part);
    size_ += part.size;
  }
}

void ArchiveFile::openEarlierDisks(uint32_t lastDisk) {
  std::vector<Part> disks;
  try {
    for (uint32_t disk = 0; disk < lastDisk; ++disk) {
      const std::string path = spannedPartPath(path_, disk);
      Part part;
      const Opening opening = openPart(path, part.fd, part.size);
      if (opening.outcome != Opening::Open) partFailed(path, opening);
      disks.push_back(part);
    }
  } catch (...) {
    for (Part &part : disks) platform::close(part.fd);
    throw;
  }
  disks.push_back(parts_.back());
  uint64_t start = 0;
  for (Part &part : disks) {
    part.start = start;
    start += part.size;
  }
  parts_ = std::move(disks);
  size_ = start;
  spanned_ = true;
  generation_ = newGeneration();
}

bool ArchiveFile::firstDiskBeside() const {
  return partIsThere(spannedPartPath(path_, 0));
}

uint64_t ArchiveFile::diskStart(uint32_t disk) const {
  if (!spanned_) return 0;
  if (disk >= parts_.size())
    throw EngineError(UZ_BAD_ARCHIVE, "the archive names a disk its split set does not have");
  return parts_[disk].start;
}

size_t ArchiveFile::partAt(uint64_t offset) const {
  // The last part that starts at or before `offset`.
  const auto after = std::upper_bound(parts_.begin(), parts_.end(), offset,
                                      [](uint64_t o, const Part &p) { return o < p.start; });
  return static_cast<size_t>(after - parts_.begin()) - 1;
}

size_t ArchiveFile::readSome(uint64_t offset, void *buffer, size_t length) const {
  size_t done = 0;
  auto *bytes = static_cast<unsigned char *>(buffer);
  // Part by part: each read stops at its part's end.
  for (size_t index = offset < size_ ? partAt(offset) : parts_.size();
       done < length && index < parts_.size(); ++index) {
    const Part &part = parts_[index];
    const uint64_t at = offset + done - part.start;
    if (at >= part.size) continue;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length - done, part.size - at));
    size_t got = 0;
    if (platform::Error error = platform::readAt(part.fd, at, bytes + done, want, got))
      throw EngineError(UZ_NO_ARCHIVE, "cannot read archive: " + error.text());
    done += got;
    if (got < want) break;  // the part is shorter than when it was opened
  }
  return done;
}

void ArchiveFile::readAt(uint64_t offset, void *buffer, size_t length) const {
  if (offset > size_ || length > size_ - offset)
    throw EngineError(UZ_BAD_ARCHIVE, "archive is truncated");
  if (readSome(offset, buffer, length) != length)
    throw EngineError(UZ_BAD_ARCHIVE, "archive is truncated");
}

}  // namespace unzip32
