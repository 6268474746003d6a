#include "WriteTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace bench {
namespace {

[[noreturn]] void throwErrno(const char *what, const std::string &path) {
  throw std::system_error(errno, std::generic_category(), std::string(what) + " " + path);
}

// Throws for the failure errno holds, after closing fd.
[[noreturn]] void throwErrnoClosing(int fd, const char *what, const std::string &path) {
  const int error = errno;
  ::close(fd);
  errno = error;
  throwErrno(what, path);
}

void makeFolders(const std::string &dest, const Manifest &manifest) {
  if (::mkdir(dest.c_str(), 0755) != 0) throwErrno("mkdir", dest);
  for (const auto &folder : manifest.folders) {
    const std::string path = dest + "/" + folder;
    if (::mkdir(path.c_str(), 0755) != 0) throwErrno("mkdir", path);
  }
}

// Writes `size` bytes, repeating `held`; closes fd and throws on failure.
void writeAll(int fd, std::uint64_t size, const std::vector<unsigned char> &held,
              const std::string &path) {
  std::uint64_t left = size;
  std::size_t at = 0;
  while (left > 0) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, held.size() - at));
    const ssize_t wrote = ::write(fd, held.data() + at, want);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      throwErrnoClosing(fd, "write", path);
    }
    left -= static_cast<std::uint64_t>(wrote);
    at = (at + static_cast<std::size_t>(wrote)) % held.size();
  }
}

void writeFile(const std::string &path, std::uint64_t size,
               const std::vector<unsigned char> &held) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throwErrno("open", path);
  writeAll(fd, size, held, path);
  if (::close(fd) != 0) throwErrno("close", path);
}

// Runs writeOne(index) for every file, the files shared round-robin.
template <typename WriteOne>
void forEachFile(const Manifest &manifest, unsigned threads, const WriteOne &writeOne) {
  std::exception_ptr failure;
  std::mutex failureMutex;
  const auto worker = [&](std::size_t first) {
    try {
      for (std::size_t i = first; i < manifest.files.size(); i += threads) writeOne(i);
    } catch (...) {
      const std::lock_guard lock(failureMutex);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::jthread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker, t);
  worker(0);
  pool.clear();  // joins
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

void writeTree(const std::string &dest, const Manifest &manifest, const HeldContents &contents,
               unsigned threads) {
  makeFolders(dest, manifest);
  forEachFile(manifest, threads, [&](std::size_t i) {
    writeFile(dest + "/" + manifest.files[i].name, manifest.files[i].size, contents[i]);
  });
}

void replaceTree(const std::string &dest, const Manifest &manifest, const HeldContents &contents,
                 unsigned threads) {
  forEachFile(manifest, threads, [&](std::size_t i) {
    const std::string path = dest + "/" + manifest.files[i].name;
    if (::unlink(path.c_str()) != 0) throwErrno("unlink", path);
    writeFile(path, manifest.files[i].size, contents[i]);
  });
}

void replaceTreeInOneStep(const std::string &dest, const Manifest &manifest,
                          const HeldContents &contents, unsigned threads) {
  forEachFile(manifest, threads, [&](std::size_t i) {
    const std::string path = dest + "/" + manifest.files[i].name;
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string temp = folder + "/.bench-" + std::to_string(i) + ".tmp";
    const int fd = ::open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0644);
    if (fd < 0) throwErrno("open an unnamed file in", folder);
    writeAll(fd, manifest.files[i].size, contents[i], path);
    // Linking the descriptor itself needs a capability; /proc does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) != 0 &&
        ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0)
      throwErrnoClosing(fd, "link", temp);
    if (::close(fd) != 0) throwErrno("close", path);
    if (::rename(temp.c_str(), path.c_str()) != 0) throwErrno("rename", path);
  });
}

void createEmptyTree(const std::string &dest, const Manifest &manifest) {
  makeFolders(dest, manifest);
  for (const auto &file : manifest.files) {
    const std::string path = dest + "/" + file.name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throwErrno("open", path);
    if (::close(fd) != 0) throwErrno("close", path);
  }
}

}  // namespace bench
