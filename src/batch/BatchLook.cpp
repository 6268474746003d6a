#include "batch/BatchLook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <string_view>

std::string PlaceOfEntry(const char *name) {
  std::string_view rest(name);
  // A drive letter ("C:") goes, as do leading separators.
  if (rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':')
    rest.remove_prefix(2);
  std::string place;
  while (!rest.empty()) {
    const size_t end = rest.find_first_of("/\\");
    const std::string_view component = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (component.empty() || component == ".") continue;
    if (component == "..") return {};
    if (!place.empty()) place += '/';
    place += component;
  }
  return place;
}

BatchLook::BatchLook(const QByteArray &destination, int archiveCount)
    : destinationFd_(::open(destination.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      acrossArchives_(archiveCount > 1) {}

BatchLook::~BatchLook() {
  if (destinationFd_ >= 0) ::close(destinationFd_);
}

void BatchLook::addEntry(const char *name, uint64_t size, char kind) {
  preview_.totalBytes += size;
  if (kind == 'd') return;
  const std::string place = PlaceOfEntry(name);
  if (place.empty()) return;

  uint64_t key = 0;
  if (acrossArchives_) {
    key = std::hash<std::string>{}(place);
    const auto first = writtenBy_.find(key);
    if (first != writtenBy_.end()) {
      // A file on disk already is counted once, however many archives replace it.
      if (!first->second.onDisk && first->second.archive != archive_ &&
          shared_.insert(key).second) {
        ++preview_.sharedCount;
        if (preview_.sharedNames.size() < BatchPreview::kListedNames)
          preview_.sharedNames << QString::fromStdString(place);
      }
      return;
    }
  }
  // Only the first archive to write a path can find it on disk; a later one replaces the earlier
  // archive's file, which counts as shared above.
  const bool onDisk = countIfOnDisk(place);
  if (acrossArchives_) writtenBy_.emplace(key, FirstWriter{archive_, onDisk});
}

bool BatchLook::countIfOnDisk(const std::string &place) {
  const size_t slash = place.rfind('/');
  if (slash != std::string::npos && !folderExists(place.substr(0, slash))) return false;
  struct stat existing {};
  if (destinationFd_ < 0 ||
      ::fstatat(destinationFd_, place.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0 ||
      S_ISDIR(existing.st_mode))
    return false;
  ++preview_.existingCount;
  preview_.replacedBytes += static_cast<uint64_t>(existing.st_size);
  if (preview_.existingNames.size() < BatchPreview::kListedNames)
    preview_.existingNames << QString::fromStdString(place);
  return true;
}

bool BatchLook::folderExists(const std::string &folder) {
  const auto known = folders_.find(folder);
  if (known != folders_.end()) return known->second;
  struct stat status {};
  const bool exists =
      destinationFd_ >= 0 &&
      ::fstatat(destinationFd_, folder.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(status.st_mode);
  folders_.emplace(folder, exists);
  return exists;
}
