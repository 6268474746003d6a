// The destination folder tree: folders opened one level at a time without
// following links, so nothing is ever written outside the destination. A
// walk down holds at most two folders open, and the folders kept open are
// counted against the process's descriptor limit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/EntryInfo.h"
#include "platform/System.h"

namespace unzip32 {

// An open folder; closed when the last user lets go.
class FolderHandle {
 public:
  FolderHandle(platform::Descriptor fd, bool madeNow);
  ~FolderHandle();
  FolderHandle(const FolderHandle &) = delete;
  FolderHandle &operator=(const FolderHandle &) = delete;
  platform::Descriptor fd() const { return fd_; }
  // Made by this call: it holds nothing but what this call put there.
  bool madeNow() const { return madeNow_; }
  // Folder handles open in the process right now.
  static size_t open();

 private:
  platform::Descriptor fd_;
  bool madeNow_;
};
using Folder = std::shared_ptr<FolderHandle>;

// What is at a name inside a folder; raises UZ_WRITE_ERROR when that
// cannot be told.
platform::NodeInfo inspect(const Folder &folder, const std::string &name);

class Destination {
 public:
  // Raises UZ_BAD_DESTINATION when `path` is not an existing, writable folder.
  // `workers` threads will each hold files open besides the folders (the one
  // written, and the one it replaces), and up to `heldFiles` old files may be
  // held open while they are freed.
  Destination(const std::string &path, unsigned workers, size_t heldFiles);

  // Opens the folder made of the first `depth` components, creating missing
  // levels. Raises UZ_UNSAFE_ENTRY when a level is a link and UZ_WRITE_ERROR
  // when a level cannot be made or is a file.
  Folder openFolder(const std::vector<std::string> &components, size_t depth);

  // Runs `count` tasks, numbered from 0, on several threads at once and
  // returns once all are done.
  using RunTogether = std::function<void(size_t count, const std::function<void(size_t)> &task)>;
  // Opens, making them where missing, every level of the folders `paths`
  // names, on a few threads at once through `together`, each level as soon
  // as its parent is open. A level that cannot be opened or made is left for
  // openFolder, which raises why, and so are the levels below it; when the
  // folders would not fit among those kept open, nothing is done.
  void prepareFolders(const std::vector<std::vector<std::string>> &paths,
                      const RunTogether &together);

  // Whether the first `depth` components name a folder (not a link); makes nothing.
  bool isFolder(const std::vector<std::string> &components, size_t depth);

  const Folder &root() const { return root_; }

  // True when the folders held open (by this object and by the work in
  // flight) have used up the share of descriptors the call may take; the
  // caller then lets work in flight finish before opening more.
  bool crowded();

  // The folder of a folder entry stays even when it ends up empty.
  void keep(const std::vector<std::string> &components);
  // Removes, deepest first, the folders this call made that are still empty
  // and were not kept: they were made only for entries that failed.
  void removeEmptyMadeFolders();

 private:
  // The levels one openFolder call made: the first `made` of them after the
  // `base` existing ones, with the identity of each, so that climbing back
  // up through ".." can be checked.
  struct MadeRun {
    std::shared_ptr<const std::vector<std::string>> components;
    size_t base = 0;
    std::vector<platform::FileId> identities;  // of levels base .. base + made - 1
  };

  void removeRun(const MadeRun &run);

  Folder root_;
  size_t handleBudget_;
  size_t maxCached_;
  // Folders opened before, by their path below the destination ("a/b/").
  std::unordered_map<std::string, Folder> cache_;
  std::vector<MadeRun> made_;
  std::unordered_set<std::string> kept_;
};

}  // namespace unzip32
