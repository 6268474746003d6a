#include "OutputFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "EngineError.h"
#include "UnZip32.h"

namespace unzip32 {

namespace {

// Temporary names drawn before giving up: a clash is a one in 2^64 chance
// unless someone squats names on purpose.
constexpr int kNameAttempts = 8;

[[noreturn]] void writeFailed(const std::string &what, int error) {
  throw EngineError(UZ_WRITE_ERROR, what + ": " + strerror(error));
}

// Unnamed files are named through /proc; without it they cannot be used.
bool canNameUnnamedFiles() {
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available;
}

// Gives the unnamed file `fd` the name `name`. Linking the descriptor itself
// saves resolving a /proc path; kernels that refuse that to processes
// without a capability are asked through /proc from then on.
int linkUnnamed(int fd, int folder, const std::string &name) {
  static std::atomic<bool> emptyPathRefused{false};
  if (!emptyPathRefused.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
  }
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return -1;
  emptyPathRefused.store(true, std::memory_order_relaxed);
  return 0;
}

}  // namespace

std::string temporaryName() {
  // Random, so another process cannot take the name before the engine does.
  uint64_t value = 0;
  if (::getrandom(&value, sizeof value, 0) != sizeof value) {
    static std::atomic<uint64_t> counter{0};
    value = (static_cast<uint64_t>(::getpid()) << 32) ^ counter++ ^
            static_cast<uint64_t>(::time(nullptr));
  }
  char name[32];
  std::snprintf(name, sizeof name, ".orbisk-%016llx.tmp", static_cast<unsigned long long>(value));
  return name;
}

OutputFile::OutputFile(Folder folder, std::string finalName, mode_t mode, mode_t umask,
                       bool replacing, bool mayReplace)
    : folder_(std::move(folder)),
      finalName_(std::move(finalName)),
      mode_(mode),
      needsChmod_((mode & umask) != 0),
      replacing_(replacing),
      mayReplace_(replacing || mayReplace) {
  // An unnamed file costs no folder update until it is linked in, and a
  // process that dies while writing it leaves nothing behind: the kernel
  // frees it with the last descriptor.
  if (canNameUnnamedFiles())
    fd_ = ::openat(folder_->fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  // A name that is taken already is drawn again.
  for (int attempt = 0; fd_ < 0 && attempt < kNameAttempts; ++attempt) {
    tempName_ = temporaryName();
    fd_ = ::openat(folder_->fd(), tempName_.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) writeFailed("cannot create a file for '" + finalName_ + "'", errno);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !tempName_.empty()) ::unlinkat(folder_->fd(), tempName_.c_str(), 0);
}

void OutputFile::closeChecked() {
  // close() is where some file systems report a full disk.
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) writeFailed("cannot write '" + finalName_ + "'", errno);
}

void OutputFile::reserve(uint64_t size) {
  // Only a hint: file systems without fallocate just grow the file.
  if (size > (1u << 20)) ::posix_fallocate(fd_, 0, static_cast<off_t>(size));
}

void OutputFile::write(const uint8_t *data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd_, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      writeFailed("cannot write '" + finalName_ + "'", errno);
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void OutputFile::commit(const std::optional<FileTime> &modified) {
  if (needsChmod_ && ::fchmod(fd_, mode_) != 0)
    writeFailed("cannot set the mode of '" + finalName_ + "'", errno);
  if (modified) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(modified->seconds);
    times[1].tv_nsec = static_cast<long>(modified->nanoseconds);
    if (::futimens(fd_, times) != 0)
      writeFailed("cannot set the time of '" + finalName_ + "'", errno);
  }
  if (tempName_.empty()) {
    if (!replacing_) {
      if (linkUnnamed(fd_, folder_->fd(), finalName_) == 0) {
        closeChecked();
        committed_ = true;
        return;
      }
      if (errno != EEXIST) writeFailed("cannot put '" + finalName_ + "' in place", errno);
      if (!mayReplace_) keptExisting();
    }
    // A replacement gets a temporary name only for the instant before it is
    // renamed onto the old file, so a killed process can hardly leave one.
    int linked = -1;
    for (int attempt = 0; linked != 0 && attempt < kNameAttempts; ++attempt) {
      tempName_ = temporaryName();
      linked = linkUnnamed(fd_, folder_->fd(), tempName_);
      if (linked != 0 && errno != EEXIST) break;
    }
    if (linked != 0) {
      const int error = errno;
      tempName_.clear();
      writeFailed("cannot put '" + finalName_ + "' in place", error);
    }
  }
  closeChecked();
  if (!mayReplace_) {
    // A link fails when the name exists, so a file that appeared meanwhile
    // is never replaced; the temporary name goes either way.
    if (::linkat(folder_->fd(), tempName_.c_str(), folder_->fd(), finalName_.c_str(), 0) != 0) {
      if (errno == EEXIST) keptExisting();
      writeFailed("cannot put '" + finalName_ + "' in place", errno);
    }
    ::unlinkat(folder_->fd(), tempName_.c_str(), 0);
    committed_ = true;
    return;
  }
  if (::renameat(folder_->fd(), tempName_.c_str(), folder_->fd(), finalName_.c_str()) != 0)
    writeFailed("cannot put '" + finalName_ + "' in place", errno);
  committed_ = true;
}

void OutputFile::keptExisting() {
  throw EngineError(
      UZ_SKIPPED, "a file '" + finalName_ + "' appeared while the entry was written; it was kept");
}

void createLink(const Folder &folder, const std::string &finalName, const std::string &target) {
  std::string temp;
  int made = -1;
  for (int attempt = 0; made != 0 && attempt < kNameAttempts; ++attempt) {
    temp = temporaryName();
    made = ::symlinkat(target.c_str(), folder->fd(), temp.c_str());
    if (made != 0 && errno != EEXIST) break;
  }
  if (made != 0) writeFailed("cannot create link '" + finalName + "'", errno);
  if (::renameat(folder->fd(), temp.c_str(), folder->fd(), finalName.c_str()) != 0) {
    int error = errno;
    ::unlinkat(folder->fd(), temp.c_str(), 0);
    writeFailed("cannot put link '" + finalName + "' in place", error);
  }
}

}  // namespace unzip32
