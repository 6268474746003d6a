// Deciding where one entry goes, or why it does not: its name mapped to a
// safe path, the refusals, the order against files still in flight, and
// whether an existing file is replaced.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "archive/EntryInfo.h"
#include "call/CallContext.h"
#include "write/Destination.h"

namespace unzip32 {

struct EntryPath {
  std::vector<std::string> components;  // folders, then the entry's own name
  std::string display;                  // its path below the destination
  size_t hash = 0;                      // of `display`
};

// Where one file or link goes.
struct Target {
  Folder folder;
  std::string finalName;
  std::string display;     // its path below the destination
  bool replacing = false;  // a file of that name is there already
  // A file of that name that appears while the entry is written may be
  // replaced: only when the options replace without asking.
  bool mayReplace = false;
};

class EntryPlanner {
 public:
  explicit EntryPlanner(CallContext &call) : call_(call) {}
  // Makes room for the paths of `entries` entries.
  void reserve(size_t entries) { madeFiles_.reserve(entries); }

  // Where the entry goes; nothing when there is nothing to make (a folder
  // entry for the destination itself, or with folders junked). Raises
  // UZ_UNSAFE_ENTRY or UZ_UNSUPPORTED_METHOD for an entry that is refused,
  // and tells the caller when its name was changed.
  std::optional<EntryPath> pathOf(const EntryInfo &entry) const;
  // Counts the path as this call's and lets a file still in flight under a
  // name the entry needs land first, so the outcome never depends on thread
  // timing. True when this call made, or is making, a file or link there.
  bool claim(const EntryInfo &entry, const EntryPath &path);
  // The folder of a folder entry now exists.
  void folderMade(const EntryPath &path) { madeFolders_.insert(path.hash); }
  // The folder and name a file or link is written to. Nothing when an
  // existing file or folder stands in the way or is kept; that outcome is
  // handed on in the entry's place.
  std::optional<Target> target(const EntryInfo &entry, const EntryPath &path, bool madeBefore);

 private:
  void settleConflicts(const EntryPath &path, bool madeBefore);
  // Sets target.replacing when an existing file is to be replaced.
  // `madeBefore` says this call made or is making something at its path.
  std::optional<EntryOutcome> replacementRefused(const EntryInfo &entry, Target &target,
                                                 bool madeBefore) const;
  std::string archiveStem() const;

  CallContext &call_;
  // Hashes of the paths of files and links this call made or is making, and
  // of the folders its folder entries made. A hash that collides only costs a
  // wait for the pipeline or a look at the disk.
  std::unordered_set<size_t> madeFiles_;
  std::unordered_set<size_t> madeFolders_;
  std::string checkedFolder_;  // see settleConflicts
};

}  // namespace unzip32
