// An archive opened for positioned reads, shareable between threads: one
// file, or the parts of a split archive read as one run of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/System.h"

namespace unzip32 {

class ArchiveFile {
 public:
  // Opens `path`; when it is named like the first part of a byte-split set
  // ("name.zip.001"), the parts after it too, up to the first that is not
  // there. Raises UZ_NO_ARCHIVE when a file cannot be opened as a regular
  // file, or when a part is missing while a later one is there.
  explicit ArchiveFile(const std::string &path);
  ~ArchiveFile();
  ArchiveFile(const ArchiveFile &) = delete;
  ArchiveFile &operator=(const ArchiveFile &) = delete;

  // The bytes of all parts; offsets below count from the first part's start.
  uint64_t size() const { return size_; }
  const std::string &path() const { return path_; }

  // Opens the disks before the given file, the last disk of a spanned set
  // ("name.z01" up to the one before `lastDisk`), and reads them in front of
  // it. Raises UZ_NO_ARCHIVE naming the first part that is missing.
  void openEarlierDisks(uint32_t lastDisk);
  // True when the file is a single part whose spanned set could be opened:
  // it was not opened as a byte-split set and no earlier disks are open.
  bool singlePart() const { return parts_.size() == 1; }
  bool spanned() const { return spanned_; }
  // Whether the first disk of a spanned set ending in this file is beside it.
  bool firstDiskBeside() const;
  // Where `disk` starts: 0 unless the parts are the disks of a spanned set.
  // Raises UZ_BAD_ARCHIVE for a disk the set does not have.
  uint64_t diskStart(uint32_t disk) const;

  // Reads exactly `length` bytes at `offset`; raises UZ_BAD_ARCHIVE when the
  // file ends first and UZ_NO_ARCHIVE on a read error.
  void readAt(uint64_t offset, void *buffer, size_t length) const;
  // Reads up to `length` bytes; returns how many (fewer only at the end).
  size_t readSome(uint64_t offset, void *buffer, size_t length) const;
  // A number no other ArchiveFile of the process has, changed when the
  // offsets change (openEarlierDisks): bytes kept from a read are known by it.
  uint64_t generation() const { return generation_; }

 private:
  struct Part {
    platform::Descriptor fd = platform::kNoDescriptor;
    uint64_t start = 0;  // in the archive's offsets
    uint64_t size = 0;
  };

  void openByteSplitParts();
  void closeAll();
  size_t partAt(uint64_t offset) const;

  std::string path_;
  std::vector<Part> parts_;
  uint64_t size_ = 0;
  bool spanned_ = false;
  uint64_t generation_;
};

}  // namespace unzip32
