// The destination folder tree: folders opened one level at a time without
// following links, so nothing is ever written outside the destination.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "EntryInfo.h"

namespace unzip32 {

// An open folder; closed when the last user lets go.
class FolderHandle {
 public:
  FolderHandle(int fd, bool madeNow) : fd_(fd), madeNow_(madeNow) {}
  ~FolderHandle();
  FolderHandle(const FolderHandle &) = delete;
  FolderHandle &operator=(const FolderHandle &) = delete;
  int fd() const { return fd_; }
  // Made by this call: it holds nothing but what this call put there.
  bool madeNow() const { return madeNow_; }

 private:
  int fd_;
  bool madeNow_;
};
using Folder = std::shared_ptr<FolderHandle>;

// What is at a name inside a folder.
enum class NodeKind { Missing, RegularFile, Directory, Link, Other };
NodeKind nodeKind(const Folder &folder, const std::string &name, struct stat *info = nullptr);

class Destination {
 public:
  // Raises UZ_BAD_DESTINATION when `path` is not an existing, writable folder.
  explicit Destination(const std::string &path);

  // Opens the folder made of the first `depth` components, creating missing
  // levels. Raises UZ_UNSAFE_ENTRY when a level is a link and UZ_WRITE_ERROR
  // when a level cannot be made or is a file.
  Folder openFolder(const std::vector<std::string> &components, size_t depth);

  // Whether the first `depth` components name a folder (not a link); makes nothing.
  bool isFolder(const std::vector<std::string> &components, size_t depth);

  const Folder &root() const { return root_; }

  // The folder of a folder entry stays even when it ends up empty.
  void keep(const std::vector<std::string> &components);
  // Removes, deepest first, the folders this call made that are still empty
  // and were not kept: they were made only for entries that failed.
  void removeEmptyMadeFolders();

 private:
  // The open folder at `key` ("a/b/"), made by nothing; null when it is gone.
  Folder openExisting(const std::string &key);

  Folder root_;
  std::vector<std::string> made_;  // keys of the folders this call made, in order
  std::unordered_set<std::string> kept_;
  // Folders opened before, by their path below the destination.
  std::unordered_map<std::string, Folder> cache_;
};

}  // namespace unzip32
