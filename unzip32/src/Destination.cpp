#include "Destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "EngineError.h"
#include "UnZip32.h"

namespace unzip32 {

namespace {

// Enough to keep every folder of a source tree open; beyond it the cache is
// emptied, and folders in use stay open through their handles.
constexpr size_t kMaxCachedFolders = 512;

int openFolderNoFollow(int parent, const char *name) {
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) ::close(fd_);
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

Destination::Destination(const std::string &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    throw EngineError(UZ_BAD_DESTINATION,
                      "cannot open destination '" + path + "': " + strerror(errno));
  root_ = std::make_shared<FolderHandle>(fd, false);
  if (::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0)
    throw EngineError(UZ_BAD_DESTINATION, "destination '" + path + "' is not writable");
}

bool Destination::isFolder(const std::vector<std::string> &components, size_t depth) {
  std::string key;
  for (size_t i = 0; i < depth; ++i) key += components[i] + '/';
  if (cache_.count(key)) return true;
  Folder folder = root_;
  for (size_t level = 0; level < depth; ++level) {
    int fd = openFolderNoFollow(folder->fd(), components[level].c_str());
    if (fd < 0) return false;
    folder = std::make_shared<FolderHandle>(fd, false);
  }
  return true;
}

Folder Destination::openFolder(const std::vector<std::string> &components, size_t depth) {
  if (depth == 0) return root_;
  std::string key;
  for (size_t i = 0; i < depth; ++i) {
    key += components[i];
    key += '/';
  }
  if (auto hit = cache_.find(key); hit != cache_.end()) return hit->second;

  // Start from the deepest cached ancestor.
  Folder folder = root_;
  size_t level = 0;
  std::string prefix;
  for (size_t i = depth; i-- > 0;) {
    size_t cut = 0;
    for (size_t k = 0; k <= i; ++k) cut += components[k].size() + 1;
    if (auto hit = cache_.find(key.substr(0, cut)); hit != cache_.end()) {
      folder = hit->second;
      level = i + 1;
      prefix = key.substr(0, cut);
      break;
    }
  }
  if (cache_.size() >= kMaxCachedFolders) cache_.clear();

  for (; level < depth; ++level) {
    const std::string &name = components[level];
    prefix += name;
    prefix += '/';
    int fd = openFolderNoFollow(folder->fd(), name.c_str());
    bool made = false;
    if (fd < 0 && errno == ENOENT) {
      if (::mkdirat(folder->fd(), name.c_str(), 0777) == 0) {
        made = true;
        made_.push_back(prefix);
      } else if (errno != EEXIST)
        throw EngineError(UZ_WRITE_ERROR,
                          "cannot create folder '" + prefix + "': " + strerror(errno));
      fd = openFolderNoFollow(folder->fd(), name.c_str());
    }
    if (fd < 0) {
      int error = errno;
      NodeKind kind = nodeKind(folder, name);
      if (kind == NodeKind::Link || error == ELOOP)
        throw EngineError(UZ_UNSAFE_ENTRY, "folder '" + prefix + "' is a link");
      if (error == ENOTDIR)
        throw EngineError(UZ_WRITE_ERROR, "'" + prefix + "' is a file, not a folder");
      throw EngineError(UZ_WRITE_ERROR, "cannot open folder '" + prefix + "': " + strerror(error));
    }
    folder = std::make_shared<FolderHandle>(fd, made);
    cache_.emplace(prefix, folder);
  }
  return folder;
}

}  // namespace unzip32

namespace unzip32 {

void Destination::keep(const std::vector<std::string> &components) {
  std::string key;
  for (const std::string &name : components) key += name + '/';
  kept_.insert(std::move(key));
}

Folder Destination::openExisting(const std::string &key) {
  if (key.empty()) return root_;
  if (auto hit = cache_.find(key); hit != cache_.end()) return hit->second;
  Folder folder = root_;
  for (size_t start = 0; start < key.size();) {
    size_t slash = key.find('/', start);
    int fd = openFolderNoFollow(folder->fd(), key.substr(start, slash - start).c_str());
    if (fd < 0) return nullptr;
    folder = std::make_shared<FolderHandle>(fd, false);
    start = slash + 1;
  }
  return folder;
}

void Destination::removeEmptyMadeFolders() {
  for (size_t i = made_.size(); i-- > 0;) {
    const std::string &key = made_[i];
    if (kept_.count(key)) continue;
    size_t cut = key.find_last_of('/', key.size() - 2);
    std::string parentKey = cut == std::string::npos ? std::string() : key.substr(0, cut + 1);
    std::string name = key.substr(parentKey.size(), key.size() - parentKey.size() - 1);
    Folder parent = openExisting(parentKey);
    // A folder that holds anything, or cannot be removed, simply stays: it
    // is what the entries that were written need, or not ours to judge.
    if (parent && ::unlinkat(parent->fd(), name.c_str(), AT_REMOVEDIR) == 0) cache_.erase(key);
  }
}

}  // namespace unzip32
