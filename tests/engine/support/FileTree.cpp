#include "FileTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ziptest {
namespace {

// Everything below works on descriptors relative to the folder being read, so
// trees deeper than PATH_MAX (which the engine may legitimately create) can
// be read and removed.

// `expectedSize` (from a stat just before) only saves regrowing the string;
// a file that changed meanwhile is still read as it is.
std::string readAllAt(int folder, const char *name, size_t expectedSize) {
  const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "<unreadable>";
  std::string out;
  out.reserve(expectedSize);
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    out.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return out;
}

Node describeAt(int folder, const char *name, const std::string &shownPath) {
  struct stat info {};
  if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("fstatat failed: " + shownPath);
  Node node;
  node.mode = info.st_mode & 07777u;
  node.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  node.inode = info.st_ino;
  if (S_ISREG(info.st_mode)) {
    node.type = NodeType::File;
    node.content = readAllAt(folder, name, static_cast<size_t>(info.st_size));
  } else if (S_ISDIR(info.st_mode)) {
    node.type = NodeType::Folder;
  } else if (S_ISLNK(info.st_mode)) {
    node.type = NodeType::Link;
    std::string target(static_cast<size_t>(info.st_size) + 1, '\0');
    const ssize_t length = ::readlinkat(folder, name, target.data(), target.size());
    node.target = length >= 0 ? target.substr(0, static_cast<size_t>(length)) : "<unreadable>";
  }
  return node;
}

// The names in a folder, read through a duplicate of its descriptor.
std::vector<std::string> namesIn(int folder) {
  std::vector<std::string> names;
  const int copy = ::dup(folder);
  if (copy < 0) return names;
  DIR *listing = ::fdopendir(copy);
  if (!listing) {
    ::close(copy);
    return names;
  }
  while (const dirent *entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  return names;
}

int openFolderAt(int folder, const char *name) {
  return ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void walk(int folder, const std::string &prefix, const fs::path &top, const fs::path &skip,
          FileTree &tree) {
  for (const std::string &name : namesIn(folder)) {
    const std::string relative = prefix.empty() ? name : prefix + "/" + name;
    if (!skip.empty() && top / relative == skip) continue;
    const Node node = describeAt(folder, name.c_str(), relative);
    tree[relative] = node;
    if (node.type != NodeType::Folder) continue;
    const int child = openFolderAt(folder, name.c_str());
    if (child < 0) continue;  // a folder without read permission stays unlisted
    walk(child, relative, top, skip, tree);
    ::close(child);
  }
}

void removeBelow(int folder) {
  for (const std::string &name : namesIn(folder)) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      // A folder whose mode cannot be changed may still be emptied; opening it tells.
      [[maybe_unused]] const int opened =
          ::fchmodat(folder, name.c_str(), (info.st_mode & 07777u) | S_IRWXU, 0);
      const int child = openFolderAt(folder, name.c_str());
      if (child >= 0) {
        removeBelow(child);
        ::close(child);
      }
      ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(folder, name.c_str(), 0);
    }
  }
}

std::string explain(const Node &a, const Node &b) {
  std::ostringstream out;
  if (a.type != b.type) out << " type " << nodeTypeName(a.type) << " -> " << nodeTypeName(b.type);
  if (a.content != b.content)
    out << " content (" << a.content.size() << " -> " << b.content.size() << " bytes)";
  if (a.target != b.target) out << " target '" << a.target << "' -> '" << b.target << "'";
  if (a.mode != b.mode) out << " mode " << std::oct << a.mode << " -> " << b.mode << std::dec;
  if (a.modifiedNs != b.modifiedNs) out << " modification time";
  if (a.inode != b.inode) out << " inode (replaced)";
  return out.str();
}

}  // namespace

FileTree readTree(const fs::path &top, const fs::path &skip) {
  FileTree tree;
  const int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return tree;
  walk(folder, "", top, skip, tree);
  ::close(folder);
  return tree;
}

void removeTree(const fs::path &top) {
  struct stat info {};
  if (::lstat(top.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    ::chmod(top.c_str(), (info.st_mode & 07777u) | S_IRWXU);
    const int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
      removeBelow(folder);
      ::close(folder);
    }
    ::rmdir(top.c_str());
  } else {
    ::unlink(top.c_str());
  }
}

std::vector<std::string> changes(const FileTree &before, const FileTree &after) {
  std::vector<std::string> out;
  for (const auto &[path, node] : before) {
    const auto now = after.find(path);
    if (now == after.end()) {
      out.push_back("removed " + path);
      continue;
    }
    const std::string what = explain(node, now->second);
    if (!what.empty()) out.push_back("changed " + path + ":" + what);
  }
  for (const auto &[path, node] : after)
    if (!before.count(path))
      out.push_back(std::string("added ") + nodeTypeName(node.type) + " " + path);
  return out;
}

std::vector<std::string> contentDifferences(const FileTree &expected, const FileTree &actual) {
  std::vector<std::string> out;
  for (const auto &[path, node] : expected) {
    const auto got = actual.find(path);
    if (got == actual.end()) {
      out.push_back("missing " + path);
    } else if (got->second.type != node.type || got->second.content != node.content ||
               got->second.target != node.target) {
      Node left = node, right = got->second;
      left.mode = right.mode;
      left.modifiedNs = right.modifiedNs;
      left.inode = right.inode;
      out.push_back("differs " + path + ":" + explain(left, right));
    }
  }
  for (const auto &[path, node] : actual)
    if (!expected.count(path))
      out.push_back(std::string("unexpected ") + nodeTypeName(node.type) + " " + path);
  return out;
}

std::vector<std::string> paths(const FileTree &tree) {
  std::vector<std::string> out;
  for (const auto &[path, node] : tree) out.push_back(path);
  return out;
}

const char *nodeTypeName(NodeType type) {
  switch (type) {
    case NodeType::File:
      return "file";
    case NodeType::Folder:
      return "folder";
    case NodeType::Link:
      return "link";
    case NodeType::Other:
      return "special";
  }
  return "?";
}

}  // namespace ziptest
