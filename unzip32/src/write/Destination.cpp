#include "write/Destination.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "UnZip32.h"
#include "common/EngineError.h"

namespace unzip32 {

namespace {

// Enough to keep every folder of a source tree open; beyond it the cache is
// emptied, and folders in use stay open through their handles.
constexpr size_t kMaxCachedFolders = 512;
// Descriptors left for everything but folders: the archive, libraries, the
// caller's own files.
constexpr size_t kReservedDescriptors = 16;

std::atomic<size_t> openHandles{0};

std::string keyOf(const std::vector<std::string> &components, size_t depth) {
  std::string key;
  for (size_t i = 0; i < depth; ++i) {
    key += components[i];
    key += '/';
  }
  return key;
}

// A folder handle on `fd`, or the current one when the walk is still at it.
struct Walk {
  platform::Descriptor fd;
  Folder held;  // keeps `fd` open when it is a cached or the root folder
  platform::Descriptor owned = platform::kNoDescriptor;

  void stepTo(platform::Descriptor next) {
    platform::close(owned);
    owned = next;
    fd = next;
    held.reset();
  }
  ~Walk() { platform::close(owned); }
};

// One level of a walk: the folder `name` inside `parent`, opened without
// following a link, made first when it is missing.
struct OpenedLevel {
  platform::Descriptor fd = platform::kNoDescriptor;
  bool made = false;
  platform::FileId identity{};  // of a level made now
  platform::Error error;        // of the open, or of the making
  bool makingFailed = false;
};

// In a parent this call made, the level is most likely missing, so it is
// made before it is looked for: each look and each making waits for the
// parent's lock, which the workers take to create files there.
OpenedLevel openLevel(platform::Descriptor parent, const std::string &name, bool parentMadeNow) {
  OpenedLevel level;
  level.error = parentMadeNow ? platform::Error{platform::Error::Missing}
                              : platform::openFolderAt(parent, name, level.fd);
  if (level.error.kind == platform::Error::Missing) {
    if (platform::Error making = platform::makeFolderAt(parent, name); !making) {
      level.made = true;
    } else if (making.kind != platform::Error::Exists) {
      level.error = making;
      level.makingFailed = true;
      return level;
    }
    level.error = platform::openFolderAt(parent, name, level.fd);
  }
  if (level.made && !level.error) level.identity = platform::identify(level.fd);
  return level;
}

}  // namespace

FolderHandle::FolderHandle(platform::Descriptor fd, bool madeNow) : fd_(fd), madeNow_(madeNow) {
  openHandles.fetch_add(1, std::memory_order_relaxed);
}

FolderHandle::~FolderHandle() {
  platform::close(fd_);
  openHandles.fetch_sub(1, std::memory_order_relaxed);
}

size_t FolderHandle::open() {
  return openHandles.load(std::memory_order_relaxed);
}

platform::NodeInfo inspect(const Folder &folder, const std::string &name) {
  platform::NodeInfo info;
  if (platform::Error error = platform::inspectAt(folder->fd(), name, info))
    throw EngineError(UZ_WRITE_ERROR, "cannot examine '" + name + "': " + error.text());
  return info;
}

Destination::Destination(const std::string &path, unsigned workers, size_t heldFiles) {
  platform::Descriptor fd = platform::kNoDescriptor;
  if (platform::Error error = platform::openFolder(path, fd))
    throw EngineError(UZ_BAD_DESTINATION,
                      "cannot open destination '" + path + "': " + error.text());
  root_ = std::make_shared<FolderHandle>(fd, false);
  if (!platform::canWriteInto(fd))
    throw EngineError(UZ_BAD_DESTINATION, "destination '" + path + "' is not writable");
  // The share of the descriptor limit that folders may take: what is left
  // once the descriptors open now, the workers' files and a reserve are
  // counted, and never less than a walk needs.
  const size_t available = platform::descriptorLimit();
  const size_t taken = platform::descriptorsInUse(kReservedDescriptors) + kReservedDescriptors +
                       3 * size_t{workers} + heldFiles;
  handleBudget_ = FolderHandle::open() + (available > taken + 4 ? available - taken : 4);
  maxCached_ = std::clamp<size_t>((handleBudget_ - FolderHandle::open()) / 2, 1, kMaxCachedFolders);
}

bool Destination::crowded() {
  if (FolderHandle::open() < handleBudget_) return false;
  cache_.clear();  // folders kept only for later entries
  return FolderHandle::open() >= handleBudget_;
}

bool Destination::isFolder(const std::vector<std::string> &components, size_t depth) {
  if (cache_.count(keyOf(components, depth))) return true;
  Walk walk{root_->fd(), root_};
  for (size_t level = 0; level < depth; ++level) {
    platform::Descriptor fd = platform::kNoDescriptor;
    if (platform::openFolderAt(walk.fd, components[level], fd)) return false;
    walk.stepTo(fd);
  }
  return true;
}

Folder Destination::openFolder(const std::vector<std::string> &components, size_t depth) {
  if (depth == 0) return root_;
  const std::string key = keyOf(components, depth);
  if (auto hit = cache_.find(key); hit != cache_.end()) return hit->second;

  // Start from the parent when it is open (siblings), else from the root.
  Walk walk{root_->fd(), root_};
  size_t level = 0;
  const size_t parentLength = key.size() - components[depth - 1].size() - 1;
  if (depth > 1) {
    if (auto hit = cache_.find(key.substr(0, parentLength)); hit != cache_.end()) {
      walk = Walk{hit->second->fd(), hit->second};
      level = depth - 1;
    }
  }
  if (cache_.size() >= maxCached_) cache_.clear();

  MadeRun run;
  // Whether the level the walk is at was made by this call.
  bool madeLast = walk.held && walk.held->madeNow();
  size_t prefixLength = level == 0 ? 0 : parentLength + 1;
  for (; level < depth; ++level) {
    const std::string &name = components[level];
    prefixLength += name.size() + 1;
    const auto prefix = [&] { return key.substr(0, prefixLength); };
    const OpenedLevel opened = openLevel(walk.fd, name, madeLast);
    if (opened.makingFailed) writeFailed("cannot create folder '" + prefix() + "'", opened.error);
    if (const platform::Error &error = opened.error) {
      if (error.kind == platform::Error::IsLink)
        throw EngineError(UZ_UNSAFE_ENTRY, "folder '" + prefix() + "' is a link");
      if (error.kind == platform::Error::NotFolder)
        throw EngineError(UZ_WRITE_ERROR, "'" + prefix() + "' is a file, not a folder");
      throw EngineError(UZ_WRITE_ERROR, "cannot open folder '" + prefix() + "': " + error.text());
    }
    if (opened.made) {
      // Levels made in one call lie in one unbroken run down to the last.
      if (run.identities.empty()) run.base = level;
      run.identities.push_back(opened.identity);
    }
    madeLast = opened.made;
    walk.stepTo(opened.fd);
  }
  if (!run.identities.empty()) {
    run.components = std::make_shared<const std::vector<std::string>>(components.begin(),
                                                                      components.begin() + depth);
    made_.push_back(std::move(run));
  }
  auto folder = std::make_shared<FolderHandle>(walk.owned, madeLast);
  walk.owned = platform::kNoDescriptor;
  cache_.emplace(key, folder);
  return folder;
}

namespace {

// The folders prepareFolders opens or makes, parents before children.
struct PlannedLevel {
  const std::vector<std::string> *path = nullptr;
  size_t depth = 0;
  std::string key;
  Folder openParent;             // a parent open already (the root or a cached one)
  size_t parent = SIZE_MAX;      // else the planned level that is its parent
  std::vector<size_t> children;  // planned levels inside it
  size_t levelsFromHere = 1;     // it and every planned level below it
  OpenedLevel opened;
};

// The levels still to open: each is taken once its parent is open, so
// several threads work at once wherever the parents differ, without waiting
// for a whole depth to be done.
class LevelQueue {
 public:
  explicit LevelQueue(std::vector<PlannedLevel> &levels) : levels_(levels), left_(levels.size()) {
    ready_.reserve(levels.size());  // so that no thread allocates under the lock
    for (size_t i = 0; i < levels.size(); ++i)
      if (levels[i].openParent) ready_.push_back(i);
  }

  void work() {
    for (;;) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !ready_.empty() || left_ == 0; });
      if (left_ == 0) return;
      PlannedLevel &level = levels_[ready_.back()];
      ready_.pop_back();
      lock.unlock();
      const OpenedLevel *plannedParent = level.openParent ? nullptr : &levels_[level.parent].opened;
      level.opened = openLevel(plannedParent ? plannedParent->fd : level.openParent->fd(),
                               (*level.path)[level.depth - 1],
                               plannedParent ? plannedParent->made : level.openParent->madeNow());
      lock.lock();
      if (level.opened.error) {
        left_ -= level.levelsFromHere;  // nothing below it can be opened
      } else {
        --left_;
        ready_.insert(ready_.end(), level.children.begin(), level.children.end());
      }
      changed_.notify_all();
    }
  }

 private:
  std::vector<PlannedLevel> &levels_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<size_t> ready_;  // under `mutex_`
  size_t left_;                // under `mutex_`
};

// A thread for about this many folders, and a few threads at most: the file
// system makes a tree's new folders near each other, so that more threads
// mostly wait for each other there (134 folders of a source tree: 2.4-2.9 ms
// on 16 threads, 1.6-1.9 ms on 4, 2.4-3.1 ms on one).
constexpr size_t kFoldersPerThread = 32;
constexpr size_t kMaxFolderThreads = 8;

}  // namespace

void Destination::prepareFolders(const std::vector<std::vector<std::string>> &paths,
                                 const RunTogether &together) {
  std::vector<PlannedLevel> levels;
  std::unordered_map<std::string, size_t> planned;
  for (const std::vector<std::string> &path : paths) {
    // Walking down the path, the level above is open already or planned.
    std::string key;
    Folder openParent = root_;
    size_t parent = SIZE_MAX;
    for (size_t depth = 1; depth <= path.size(); ++depth) {
      key += path[depth - 1];
      key += '/';
      if (auto open = cache_.find(key); open != cache_.end()) {
        openParent = open->second;
        parent = SIZE_MAX;
        continue;
      }
      if (auto known = planned.find(key); known != planned.end()) {
        openParent = nullptr;
        parent = known->second;
        continue;
      }
      PlannedLevel level;
      level.path = &path;
      level.depth = depth;
      level.key = key;
      level.openParent = std::move(openParent);
      level.parent = parent;
      if (parent != SIZE_MAX) levels[parent].children.push_back(levels.size());
      openParent = nullptr;
      parent = levels.size();
      planned.emplace(key, levels.size());
      levels.push_back(std::move(level));
    }
  }
  if (levels.empty() || cache_.size() + levels.size() > maxCached_ ||
      FolderHandle::open() + levels.size() >= handleBudget_)
    return;
  // Children come after their parents, so one pass from the end counts them.
  for (size_t i = levels.size(); i-- > 0;)
    if (levels[i].parent != SIZE_MAX)
      levels[levels[i].parent].levelsFromHere += levels[i].levelsFromHere;

  LevelQueue queue(levels);
  together(std::clamp<size_t>(levels.size() / kFoldersPerThread, 1, kMaxFolderThreads),
           [&](size_t) { queue.work(); });

  for (PlannedLevel &level : levels) {
    const OpenedLevel &opened = level.opened;
    if (opened.error || opened.fd == platform::kNoDescriptor) continue;  // not opened, or not tried
    if (opened.made)
      made_.push_back(MadeRun{std::make_shared<const std::vector<std::string>>(
                                  level.path->begin(), level.path->begin() + level.depth),
                              level.depth - 1,
                              {opened.identity}});
    cache_.emplace(level.key, std::make_shared<FolderHandle>(opened.fd, opened.made));
  }
}

void Destination::keep(const std::vector<std::string> &components) {
  kept_.insert(keyOf(components, components.size()));
}

void Destination::removeEmptyMadeFolders() {
  cache_.clear();
  for (size_t i = made_.size(); i-- > 0;) removeRun(made_[i]);
}

void Destination::removeRun(const MadeRun &run) {
  // Walks down to the deepest level the run made, then climbs back through
  // "..", removing each level while it is empty and not kept. Only folders
  // whose identity is the one made are touched. A folder that holds
  // anything, or cannot be removed, simply stays: the entries that were
  // written need it, or it is not ours to judge.
  const std::vector<std::string> &components = *run.components;
  const size_t deepest = run.base + run.identities.size();  // levels 0 .. deepest - 1
  Walk walk{root_->fd(), root_};
  for (size_t level = 0; level + 1 < deepest; ++level) {
    platform::Descriptor fd = platform::kNoDescriptor;
    if (platform::openFolderAt(walk.fd, components[level], fd)) return;
    walk.stepTo(fd);
  }
  std::string key = keyOf(components, deepest);
  for (size_t level = deepest; level-- > run.base;) {
    if (kept_.count(key)) return;
    platform::NodeInfo info;
    if (platform::inspectAt(walk.fd, components[level], info) ||
        info.kind == platform::NodeKind::Missing || !(info.id == run.identities[level - run.base]))
      return;
    if (platform::removeFolderAt(walk.fd, components[level])) return;
    if (level == run.base) return;
    key.resize(key.size() - components[level].size() - 1);
    // Up one level: the folder above must be the one this run made there.
    platform::Descriptor up = platform::kNoDescriptor;
    if (platform::openFolderAt(walk.fd, "..", up)) return;
    walk.stepTo(up);
  }
}

}  // namespace unzip32
