#include "write/Destination.h"

#include <algorithm>
#include <atomic>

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
  bool madeLast = false;
  size_t prefixLength = level == 0 ? 0 : parentLength + 1;
  for (; level < depth; ++level) {
    const std::string &name = components[level];
    prefixLength += name.size() + 1;
    const auto prefix = [&] { return key.substr(0, prefixLength); };
    platform::Descriptor fd = platform::kNoDescriptor;
    platform::Error error = platform::openFolderAt(walk.fd, name, fd);
    bool made = false;
    if (error.kind == platform::Error::Missing) {
      if (platform::Error making = platform::makeFolderAt(walk.fd, name); !making)
        made = true;
      else if (making.kind != platform::Error::Exists)
        writeFailed("cannot create folder '" + prefix() + "'", making);
      error = platform::openFolderAt(walk.fd, name, fd);
    }
    if (error) {
      if (error.kind == platform::Error::IsLink)
        throw EngineError(UZ_UNSAFE_ENTRY, "folder '" + prefix() + "' is a link");
      if (error.kind == platform::Error::NotFolder)
        throw EngineError(UZ_WRITE_ERROR, "'" + prefix() + "' is a file, not a folder");
      throw EngineError(UZ_WRITE_ERROR, "cannot open folder '" + prefix() + "': " + error.text());
    }
    if (made) {
      // Levels made in one call lie in one unbroken run down to the last.
      if (run.identities.empty()) run.base = level;
      run.identities.push_back(platform::identify(fd));
    }
    madeLast = made;
    walk.stepTo(fd);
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
