#include "plan/EntryPlanner.h"

#include <string_view>

#include "UnZip32.h"
#include "common/EngineError.h"
#include "decode/Methods.h"
#include "platform/System.h"
#include "write/EntryName.h"

namespace unzip32 {

namespace {

std::string joinPath(const std::vector<std::string> &components) {
  std::string path;
  for (size_t i = 0; i < components.size(); ++i) {
    if (i) path += '/';
    path += components[i];
  }
  return path;
}

}  // namespace

std::optional<EntryPath> EntryPlanner::pathOf(const EntryInfo &entry) const {
  if (overlaps_[entry.index])
    throw EngineError(UZ_UNSAFE_ENTRY, "its data overlaps another entry's data");
  if (entry.isSpecialFile() && !entry.isFifo())
    throw EngineError(UZ_UNSAFE_ENTRY, "devices and sockets are never created");
  if (entry.strongEncryption())
    throw EngineError(UZ_UNSUPPORTED_METHOD, "PKWARE strong encryption is not supported");
  SafeName safe = sanitizeEntryName(entry.name, {.backslashSeparates = entry.backslashSeparates(),
                                                 .windows = platform::namesFollowWindowsRules()});
  if (!safe.refusal.empty()) throw EngineError(UZ_UNSAFE_ENTRY, safe.refusal);
  // Before any password is asked: an entry that cannot be decoded needs none.
  if (!entry.isDirectory()) supportedMethod(entry.method);
  if (options_.JunkFolders && !safe.components.empty()) {
    if (entry.isDirectory()) return std::nullopt;
    safe.components.erase(safe.components.begin(), safe.components.end() - 1);
  }
  if (safe.components.empty()) {
    if (entry.isDirectory()) return std::nullopt;  // the destination itself
    // A file without a name is named after its archive, as single-file
    // compressors do.
    safe.components.push_back(archiveStem());
    safe.mapping = "the entry has no name";
  }
  EntryPath path;
  path.components = std::move(safe.components);
  path.display = joinPath(path.components);
  path.hash = std::hash<std::string>{}(path.display);
  if (!safe.mapping.empty())
    path.notes.push_back(entry.name + ": " + safe.mapping + ", written as " + path.display);
  // Devices, FIFOs and sockets are never made. A FIFO entry is how `zip`
  // records data it read from a pipe, so its bytes land in a regular file.
  if (entry.isFifo())
    path.notes.push_back(path.display + ": a FIFO entry, written as a regular file");
  return path;
}

Claim EntryPlanner::claim(const EntryInfo &entry, const EntryPath &path, bool filesInFlight) {
  // Files and links register their path before anything can refuse them: a
  // path registered for nothing only costs a later entry a look at the disk.
  Claim claim;
  claim.madeBefore =
      entry.isDirectory() ? madeFiles_.contains(path.hash) : !madeFiles_.insert(path.hash);
  claim.waitForFilesInFlight = filesInFlight && mustWait(path, claim.madeBefore);
  return claim;
}

// Whether a file this call made or is making has the entry's path or the
// path of one of its folders.
bool EntryPlanner::mustWait(const EntryPath &path, bool madeBefore) {
  const std::vector<std::string> &components = path.components;
  // Files made since the folder's levels were last checked lie inside other
  // folders, so an entry in the same folder as the one before needs no check.
  size_t folderLength = path.display.size() - components.back().size();
  bool sameFolder = folderLength == checkedFolder_.size() &&
                    path.display.compare(0, folderLength, checkedFolder_) == 0;
  checkedFolder_.assign(path.display, 0, folderLength);
  if (madeBefore) return true;
  if (sameFolder) return false;
  size_t length = 0;
  for (size_t level = 0; level + 1 < components.size(); ++level) {
    length += components[level].size();
    if (madeFiles_.contains(
            std::hash<std::string_view>{}(std::string_view(path.display).substr(0, length))))
      return true;
    ++length;  // the slash
  }
  return false;
}

std::variant<Target, EntryOutcome> EntryPlanner::target(const EntryInfo &entry,
                                                        const EntryPath &path, Folder folder,
                                                        bool madeBefore,
                                                        const ReplaceQuestion &ask) {
  Target target{std::move(folder), path.components.back(), path.display};
  target.mayReplace = options_.OverwriteMode == UZ_OVERWRITE_ALWAYS && !options_.OnlyNewer;
  const bool asks = options_.OverwriteMode == UZ_OVERWRITE_ASK && ask;
  target.askIfAppears = asks && !options_.OnlyNewer;
  const bool madeHere = madeBefore || madeFolders_.contains(path.hash);
  // A folder made by this call holds only what this call made.
  if (target.folder->madeNow() && !madeHere) return target;
  // Looking at the name waits for the folder's lock, which workers creating
  // files there hold; here that wait holds up every entry behind it. So the
  // worker writing a plain file looks (a small one by making it under its
  // name); a question it finds is asked here as its outcome is reported.
  // Links and encrypted entries are written here, and a path this call made
  // something at is looked at once that landed. Where questions are asked,
  // the first such name is looked at here, and once something stood at one
  // (here, or for a worker) all are again: each answer that comes back is
  // written on this thread, one file after another.
  const ReplaceRules rules{options_.OverwriteMode, options_.OnlyNewer != 0, asks};
  const bool plain = !entry.isSymlink() && !entry.encrypted();
  if (!madeHere && plain && !lookHere_ && (probed_ || !asks)) {
    target.lookFirst = rules;
    return target;
  }
  const platform::NodeInfo existing = inspect(target.folder, target.finalName);
  if (asks && plain && !madeHere) {
    probed_ = true;
    lookHere_ |= existing.kind != platform::NodeKind::Missing;
  }
  if (auto refused = judgeExisting(entry, target.display, existing, rules, ask, target.replacing))
    return std::move(*refused);
  return target;
}

std::string EntryPlanner::archiveStem() const {
  std::string name = options_.ArchivePath;
  if (size_t slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  if (size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return name.empty() || name == "." || name == ".." ? "unnamed" : name;
}

}  // namespace unzip32
