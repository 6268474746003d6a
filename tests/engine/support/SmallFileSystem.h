// A file system of a few bytes, to see what a full disk does: a tmpfs
// mounted at a folder for the lifetime of the object. Mounting needs root
// (CAP_SYS_ADMIN).
#pragma once

#include <cstdint>
#include <filesystem>

namespace ziptest {

class SmallFileSystem {
 public:
  // The file that fill() writes, at the root; fillInodes() adds empty
  // files named "filler-<n>" beside it.
  static constexpr const char *kFillerName = "filler.bin";

  // Mounts a tmpfs of `bytes` (rounded up to whole pages) and, unless 0, of
  // `inodes` files, folders and links, its root included, at `where`, an
  // empty folder, made when missing. Throws std::runtime_error, saying why,
  // when the mount fails.
  SmallFileSystem(std::filesystem::path where, uint64_t bytes, uint64_t inodes = 0);
  // Unmounts; the folder stays, empty.
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem &) = delete;
  SmallFileSystem &operator=(const SmallFileSystem &) = delete;

  const std::filesystem::path &root() const { return root_; }
  // Bytes that files may still take.
  uint64_t freeBytes() const;
  // Takes all but `leaveFree` bytes (a multiple of 4096) with kFillerName.
  void fill(uint64_t leaveFree) const;
  // Takes every inode left with empty files, so nothing more can be made.
  void fillInodes() const;

 private:
  std::filesystem::path root_;
};

}  // namespace ziptest
