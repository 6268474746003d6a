// Deciding where one entry goes, or why it does not: its name mapped to a
// safe path, the refusals, the order against files still in flight, and
// whether an existing file is replaced.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "UnZip32.h"
#include "archive/EntryInfo.h"
#include "plan/PathHashSet.h"
#include "write/Destination.h"
#include "write/EntryOutcome.h"
#include "write/EntryWriter.h"
#include "write/ExistingFile.h"

namespace unzip32 {

struct EntryPath {
  std::vector<std::string> components;  // folders, then the entry's own name
  std::string display;                  // its path below the destination
  size_t hash = 0;                      // of `display`
  // What the user is told about how the name was mapped, or how the entry
  // is written; usually nothing.
  std::vector<std::string> notes;
};

struct Claim {
  // This call made, or is making, a file or link at the path.
  bool madeBefore = false;
  // A file still in flight under a name the entry needs must land before
  // the entry goes on, so the outcome never depends on thread timing.
  bool waitForFilesInFlight = false;
};

class EntryPlanner {
 public:
  // `overlaps` (by entry index) outlives the planner.
  EntryPlanner(const DCL &options, const std::vector<bool> &overlaps)
      : options_(options), overlaps_(overlaps) {}
  // Makes room for the paths of `entries` entries.
  void reserve(size_t entries) { madeFiles_.reserve(entries); }

  // Where the entry goes; nothing when there is nothing to make (a folder
  // entry for the destination itself, or with folders junked). Raises
  // UZ_UNSAFE_ENTRY or UZ_UNSUPPORTED_METHOD for an entry that is refused,
  // and tells the caller when its name was changed.
  std::optional<EntryPath> pathOf(const EntryInfo &entry) const;
  // Counts the path as this call's, and says whether files in flight (when
  // there are any) must land first.
  Claim claim(const EntryInfo &entry, const EntryPath &path, bool filesInFlight);
  // A look left to a worker found a file to ask about.
  void questionCameBack() { lookHere_ = true; }
  // The folder of a folder entry now exists.
  void folderMade(const EntryPath &path) { madeFolders_.insert(path.hash); }
  // The name in `folder` (opened by the caller) a file or link is written
  // to; or, when an existing file or folder stands in the way or is kept,
  // the outcome that takes the entry's place. `ask` is asked about an
  // existing file when the options say so. What stands at the name of a
  // plain file is left for its writer to look at when no question can come
  // of it (Target::lookFirst).
  std::variant<Target, EntryOutcome> target(const EntryInfo &entry, const EntryPath &path,
                                            Folder folder, bool madeBefore,
                                            const ReplaceQuestion &ask);

 private:
  bool mustWait(const EntryPath &path, bool madeBefore);
  std::string archiveStem() const;

  const DCL &options_;
  const std::vector<bool> &overlaps_;
  // Hashes of the paths of files and links this call made or is making, and
  // of the folders its folder entries made. A hash that collides only costs a
  // wait for the pipeline or a look at the disk.
  PathHashSet madeFiles_;
  PathHashSet madeFolders_;
  std::string checkedFolder_;  // see mustWait
  // Where questions are asked: the first name left to a look was looked at
  // here, and something was found at one, so names are looked at here.
  bool probed_ = false;
  bool lookHere_ = false;
};

}  // namespace unzip32
