#include "archive/ArchiveFile.h"

#include "UnZip32.h"
#include "common/EngineError.h"
#include "platform/System.h"

namespace unzip32 {

ArchiveFile::ArchiveFile(const std::string &path) : path_(path) {
  if (platform::Error error = platform::openForReading(path, fd_))
    throw EngineError(UZ_NO_ARCHIVE, "cannot open archive: " + error.text());
  if (!platform::regularFileSize(fd_, size_)) {
    platform::close(fd_);
    fd_ = platform::kNoDescriptor;
    throw EngineError(UZ_NO_ARCHIVE, "not a regular file");
  }
  platform::adviseSequential(fd_);
}

ArchiveFile::~ArchiveFile() {
  platform::close(fd_);
}

size_t ArchiveFile::readSome(uint64_t offset, void *buffer, size_t length) const {
  size_t got = 0;
  if (platform::Error error = platform::readAt(fd_, offset, buffer, length, got))
    throw EngineError(UZ_NO_ARCHIVE, "cannot read archive: " + error.text());
  return got;
}

void ArchiveFile::readAt(uint64_t offset, void *buffer, size_t length) const {
  if (offset > size_ || length > size_ - offset)
    throw EngineError(UZ_BAD_ARCHIVE, "archive is truncated");
  if (readSome(offset, buffer, length) != length)
    throw EngineError(UZ_BAD_ARCHIVE, "archive is truncated");
}

}  // namespace unzip32
