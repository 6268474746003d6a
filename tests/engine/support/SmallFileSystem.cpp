#include "SmallFileSystem.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace ziptest {

namespace {

[[noreturn]] void failed(const std::string &what, int code) {
  throw std::runtime_error(what + ": " + std::strerror(code));
}

}  // namespace

SmallFileSystem::SmallFileSystem(fs::path where, uint64_t bytes, uint64_t inodes)
    : root_(std::move(where)) {
  fs::create_directories(root_);
  if (!fs::is_empty(root_)) throw std::runtime_error(root_.string() + " is not empty");
  std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (inodes > 0) options += ",nr_inodes=" + std::to_string(inodes);
  if (::mount("tmpfs", root_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    const int code = errno;
    failed("cannot mount a tmpfs at " + root_.string() +
               (code == EPERM ? " (mounting needs root)" : ""),
           code);
  }
}

SmallFileSystem::~SmallFileSystem() {
  // Detached when busy, so the folder can go in any case.
  if (::umount2(root_.c_str(), 0) != 0) ::umount2(root_.c_str(), MNT_DETACH);
}

uint64_t SmallFileSystem::freeBytes() const {
  struct statvfs st {};
  if (::statvfs(root_.c_str(), &st) != 0)
    failed("cannot read the size of " + root_.string(), errno);
  return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

void SmallFileSystem::fill(uint64_t leaveFree) const {
  const uint64_t free = freeBytes();
  if (leaveFree > free) throw std::runtime_error("fewer bytes free than are to be left free");
  const fs::path filler = root_ / kFillerName;
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) failed("cannot create " + filler.string(), errno);
  const int code =
      free == leaveFree ? 0 : ::posix_fallocate(fd, 0, static_cast<off_t>(free - leaveFree));
  ::close(fd);
  if (code != 0) failed("cannot fill " + filler.string(), code);
  if (freeBytes() != leaveFree)
    throw std::runtime_error("the filler left " + std::to_string(freeBytes()) +
                             " bytes free, not " + std::to_string(leaveFree));
}

void SmallFileSystem::fillInodes() const {
  for (unsigned n = 0;; ++n) {
    const fs::path filler = root_ / ("filler-" + std::to_string(n));
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == ENOSPC) return;
      failed("cannot create " + filler.string(), errno);
    }
    ::close(fd);
  }
}

}  // namespace ziptest
