// An archive opened for positioned reads, shareable between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/System.h"

namespace unzip32 {

class ArchiveFile {
 public:
  // Raises UZ_NO_ARCHIVE when the file cannot be opened as a regular file.
  explicit ArchiveFile(const std::string &path);
  ~ArchiveFile();
  ArchiveFile(const ArchiveFile &) = delete;
  ArchiveFile &operator=(const ArchiveFile &) = delete;

  uint64_t size() const { return size_; }
  const std::string &path() const { return path_; }

  // Reads exactly `length` bytes at `offset`; raises UZ_BAD_ARCHIVE when the
  // file ends first and UZ_NO_ARCHIVE on a read error.
  void readAt(uint64_t offset, void *buffer, size_t length) const;
  // Reads up to `length` bytes; returns how many (fewer only at the end).
  size_t readSome(uint64_t offset, void *buffer, size_t length) const;

 private:
  std::string path_;
  platform::Descriptor fd_ = platform::kNoDescriptor;
  uint64_t size_ = 0;
};

}  // namespace unzip32
