#include "Destination.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "EngineError.h"
#include "UnZip32.h"

namespace unzip32 {

namespace {

// Enough to keep every folder of a source tree open; beyond it the cache is
// emptied, and folders in use stay open through their handles.
constexpr size_t kMaxCachedFolders = 512;
// Descriptors left for everything but folders: the archive, libraries, the
// caller's own files.
constexpr size_t kReservedDescriptors = 16;

std::atomic<size_t> openHandles{0};

int openFolderNoFollow(int parent, const char *name) {
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Descriptors this process has open now.
size_t descriptorsInUse() {
  DIR *folder = ::opendir("/proc/self/fd");
  if (!folder) return kReservedDescriptors;
  size_t count = 0;
  while (const dirent *item = ::readdir(folder))
    if (item->d_name[0] != '.') ++count;
  ::closedir(folder);
  return count;
}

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
  int fd;
  Folder held;  // keeps `fd` open when it is a cached or the root folder
  int owned = -1;

  void stepTo(int next) {
    if (owned >= 0) ::close(owned);
    owned = next;
    fd = next;
    held.reset();
  }
  ~Walk() {
    if (owned >= 0) ::close(owned);
  }
};

}  // namespace

FolderHandle::FolderHandle(int fd, bool madeNow) : fd_(fd), madeNow_(madeNow) {
  openHandles.fetch_add(1, std::memory_order_relaxed);
}

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) ::close(fd_);
  openHandles.fetch_sub(1, std::memory_order_relaxed);
}

size_t FolderHandle::open() {
  return openHandles.load(std::memory_order_relaxed);
}

NodeKind nodeKind(const Folder &folder, const std::string &name, struct stat *info) {
  struct stat st {};
  if (::fstatat(folder->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return NodeKind::Missing;
    throw EngineError(UZ_WRITE_ERROR, "cannot examine '" + name + "': " + strerror(errno));
  }
  if (info) *info = st;
  if (S_ISREG(st.st_mode)) return NodeKind::RegularFile;
  if (S_ISDIR(st.st_mode)) return NodeKind::Directory;
  if (S_ISLNK(st.st_mode)) return NodeKind::Link;
  return NodeKind::Other;
}

Destination::Destination(const std::string &path, unsigned workers) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    throw EngineError(UZ_BAD_DESTINATION,
                      "cannot open destination '" + path + "': " + strerror(errno));
  root_ = std::make_shared<FolderHandle>(fd, false);
  if (::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0)
    throw EngineError(UZ_BAD_DESTINATION, "destination '" + path + "' is not writable");
  // The share of the descriptor limit that folders may take: what is left
  // once the descriptors open now, the workers' files and a reserve are
  // counted, and never less than a walk needs.
  rlimit limit{};
  size_t available = 1024;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    available = static_cast<size_t>(limit.rlim_cur);
  const size_t taken = descriptorsInUse() + kReservedDescriptors + 2 * size_t{workers};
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
    int fd = openFolderNoFollow(walk.fd, components[level].c_str());
    if (fd < 0) return false;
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
    int fd = openFolderNoFollow(walk.fd, name.c_str());
    bool made = false;
    if (fd < 0 && errno == ENOENT) {
      if (::mkdirat(walk.fd, name.c_str(), 0777) == 0)
        made = true;
      else if (errno != EEXIST)
        throw EngineError(UZ_WRITE_ERROR,
                          "cannot create folder '" + prefix() + "': " + strerror(errno));
      fd = openFolderNoFollow(walk.fd, name.c_str());
    }
    if (fd < 0) {
      int error = errno;
      struct stat st {};
      bool link =
          ::fstatat(walk.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      if (link || error == ELOOP)
        throw EngineError(UZ_UNSAFE_ENTRY, "folder '" + prefix() + "' is a link");
      if (error == ENOTDIR)
        throw EngineError(UZ_WRITE_ERROR, "'" + prefix() + "' is a file, not a folder");
      throw EngineError(UZ_WRITE_ERROR,
                        "cannot open folder '" + prefix() + "': " + strerror(error));
    }
    if (made) {
      // Levels made in one call lie in one unbroken run down to the last.
      if (run.identities.empty()) run.base = level;
      struct stat st {};
      ::fstat(fd, &st);
      run.identities.emplace_back(st.st_dev, st.st_ino);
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
  walk.owned = -1;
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
    int fd = openFolderNoFollow(walk.fd, components[level].c_str());
    if (fd < 0) return;
    walk.stepTo(fd);
  }
  std::string key = keyOf(components, deepest);
  for (size_t level = deepest; level-- > run.base;) {
    if (kept_.count(key)) return;
    struct stat st {};
    const auto &[dev, ino] = run.identities[level - run.base];
    if (::fstatat(walk.fd, components[level].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        st.st_dev != dev || st.st_ino != ino)
      return;
    if (::unlinkat(walk.fd, components[level].c_str(), AT_REMOVEDIR) != 0) return;
    if (level == run.base) return;
    key.resize(key.size() - components[level].size() - 1);
    // Up one level: the folder above must be the one this run made there.
    int up = openFolderNoFollow(walk.fd, "..");
    if (up < 0) return;
    walk.stepTo(up);
  }
}

}  // namespace unzip32
