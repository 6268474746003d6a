// The file and folder calls of System.h on POSIX systems (Linux for the
// unnamed files).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/System.h"

namespace unzip32::platform {

namespace {

Error lastError() {
  const int code = errno;
  switch (code) {
    case 0:
      return {Error::Other, code};
    case ENOENT:
      return {Error::Missing, code};
    case EEXIST:
      return {Error::Exists, code};
    case ELOOP:
      return {Error::IsLink, code};
    case ENOTDIR:
      return {Error::NotFolder, code};
    case ENOSPC:
    case EDQUOT:
      return {Error::NoSpace, code};
    default:
      return {Error::Other, code};
  }
}

Error checked(int rc) {
  return rc == 0 ? Error{} : lastError();
}

Error opened(int fd, Descriptor &out) {
  out = fd;
  return fd >= 0 ? Error{} : lastError();
}

// Unnamed files are named through /proc; without it they cannot be used.
bool canNameUnnamedFiles() {
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available;
}

}  // namespace

std::string Error::text() const {
  return strerror(code);
}

void close(Descriptor fd) {
  if (fd >= 0) ::close(fd);
}

Error closeChecked(Descriptor fd) {
  return checked(::close(fd));
}

Error openForReading(const std::string &path, Descriptor &fd) {
  return opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC), fd);
}

bool regularFileSize(Descriptor fd, uint64_t &size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

void adviseSequential(Descriptor fd) {
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#else
  (void)fd;
#endif
}

Error readAt(Descriptor fd, uint64_t offset, void *buffer, size_t length, size_t &got) {
  auto *out = static_cast<char *>(buffer);
  got = 0;
  while (got < length) {
    ssize_t n = ::pread(fd, out + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return {};
}

Error openFolder(const std::string &path, Descriptor &fd) {
  return opened(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), fd);
}

bool canWriteInto(Descriptor folder) {
  return ::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

Error openFolderAt(Descriptor folder, const std::string &name, Descriptor &fd) {
  Error error =
      opened(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), fd);
  // Linux refuses a link with O_DIRECTORY's ENOTDIR before O_NOFOLLOW's
  // ELOOP, so a NotFolder is looked at again.
  struct stat st {};
  if (error.kind == Error::NotFolder &&
      ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    error.kind = Error::IsLink;
  return error;
}

Error makeFolderAt(Descriptor folder, const std::string &name) {
  return checked(::mkdirat(folder, name.c_str(), 0777));
}

Error removeFolderAt(Descriptor folder, const std::string &name) {
  return checked(::unlinkat(folder, name.c_str(), AT_REMOVEDIR));
}

Error inspectAt(Descriptor folder, const std::string &name, NodeInfo &info) {
  struct stat st {};
  info = NodeInfo{};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Error{} : lastError();
  info.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  info.modifiedSeconds = static_cast<int64_t>(st.st_mtime);
  info.size = static_cast<uint64_t>(st.st_size);
  if (S_ISREG(st.st_mode))
    info.kind = NodeKind::RegularFile;
  else if (S_ISDIR(st.st_mode))
    info.kind = NodeKind::Directory;
  else if (S_ISLNK(st.st_mode))
    info.kind = NodeKind::Link;
  else
    info.kind = NodeKind::Other;
  return {};
}

FileId identify(Descriptor fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

Error createUnnamedFile(Descriptor folder, uint32_t mode, Descriptor &fd) {
  if (!canNameUnnamedFiles()) {
    fd = kNoDescriptor;
    return {Error::Other, ENOTSUP};
  }
  return opened(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode)),
                fd);
}

Error createFileAt(Descriptor folder, const std::string &name, uint32_t mode, Descriptor &fd) {
  return opened(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         static_cast<mode_t>(mode)),
                fd);
}

Error nameUnnamedFile(Descriptor fd, Descriptor folder, const std::string &name) {
  // Linking the descriptor itself saves resolving a /proc path; kernels that
  // refuse that to processes without a capability are asked through /proc
  // from then on.
  static std::atomic<bool> emptyPathRefused{false};
  if (!emptyPathRefused.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return {};
    if (errno != ENOENT && errno != EPERM) return lastError();
  }
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
    return lastError();
  emptyPathRefused.store(true, std::memory_order_relaxed);
  return {};
}

Error linkAt(Descriptor folder, const std::string &from, const std::string &to) {
  return checked(::linkat(folder, from.c_str(), folder, to.c_str(), 0));
}

Error renameAt(Descriptor folder, const std::string &from, const std::string &to) {
  return checked(::renameat(folder, from.c_str(), folder, to.c_str()));
}

Error holdAt(Descriptor folder, const std::string &name, Descriptor &fd) {
  return opened(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC), fd);
}

Error removeFileAt(Descriptor folder, const std::string &name) {
  return checked(::unlinkat(folder, name.c_str(), 0));
}

Error makeSymlinkAt(Descriptor folder, const std::string &name, const std::string &target) {
  return checked(::symlinkat(target.c_str(), folder, name.c_str()));
}

namespace {

// Calls `writeSome(data, length, done)`, which writes part of the bytes from
// `done` on, until all are written; interrupted writes are resumed.
template <typename WriteSome>
Error writeFully(const uint8_t *data, size_t length, WriteSome writeSome) {
  for (size_t done = 0; done < length;) {
    const ssize_t n = writeSome(data + done, length - done, done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace

Error writeAll(Descriptor fd, const uint8_t *data, size_t length) {
  return writeFully(data, length, [fd](const uint8_t *from, size_t count, size_t) {
    return ::write(fd, from, count);
  });
}

Error writeAllAt(Descriptor fd, uint64_t offset, const uint8_t *data, size_t length) {
  return writeFully(data, length, [fd, offset](const uint8_t *from, size_t count, size_t done) {
    return ::pwrite(fd, from, count, static_cast<off_t>(offset + done));
  });
}

void reserveSpace(Descriptor fd, uint64_t size) {
  ::posix_fallocate(fd, 0, static_cast<off_t>(size));
}

Error setMode(Descriptor fd, uint32_t mode) {
  return checked(::fchmod(fd, static_cast<mode_t>(mode)));
}

Error setModified(Descriptor fd, int64_t seconds, uint32_t nanoseconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = static_cast<long>(nanoseconds);
  return checked(::futimens(fd, times));
}

}  // namespace unzip32::platform
