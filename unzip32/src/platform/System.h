// Every call the engine makes to the operating system, and what each one
// guarantees. One implementation per system: PosixFiles.cpp and
// PosixProcess.cpp here. `folder` is an open folder; a `name` is a single
// path component inside it, and no call below follows a link at that name
// unless it says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace unzip32::platform {

// An open file or folder of the system.
using Descriptor = int;
constexpr Descriptor kNoDescriptor = -1;

// Why a call failed: the cases callers tell apart, and the system's own
// number for it, which text() describes. NoSpace: the file system, or the
// user's quota on it, is full.
struct Error {
  enum Kind { None, Missing, Exists, IsLink, NotFolder, NoSpace, Other };
  Kind kind = None;
  int code = 0;
  explicit operator bool() const { return kind != None; }
  std::string text() const;
};

enum class NodeKind { Missing, RegularFile, Directory, Link, Other };

// What tells one file or folder from every other on the system.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId &) const = default;
};

struct NodeInfo {
  NodeKind kind = NodeKind::Missing;
  FileId id;
  int64_t modifiedSeconds = 0;  // since the Unix epoch
  uint64_t size = 0;            // in bytes
};

// --- Descriptors
void close(Descriptor fd);  // errors are ignored
// Closes and reports the error: some file systems report a full disk here.
Error closeChecked(Descriptor fd);

// --- Reading the archive
// Opens `path` (a whole path, links followed) for reading.
Error openForReading(const std::string &path, Descriptor &fd);
// False unless `fd` is a regular file whose size could be read.
bool regularFileSize(Descriptor fd, uint64_t &size);
// A hint that the file will be read mostly from start to end.
void adviseSequential(Descriptor fd);
// Reads up to `length` bytes at `offset` into `buffer`; `got` is fewer only
// at the end of the file. Interrupted reads are resumed.
Error readAt(Descriptor fd, uint64_t offset, void *buffer, size_t length, size_t &got);

// --- Folders
// Opens the folder at `path` (a whole path, links followed: the caller's own
// destination).
Error openFolder(const std::string &path, Descriptor &fd);
// Whether this process may make and remove names in the folder.
bool canWriteInto(Descriptor folder);
// Opens the folder `name` ("." and ".." included); IsLink or NotFolder when
// the name is a link or not a folder.
Error openFolderAt(Descriptor folder, const std::string &name, Descriptor &fd);
// Makes the folder `name`, with full rights less the umask; Exists when the
// name is taken.
Error makeFolderAt(Descriptor folder, const std::string &name);
// Removes the folder `name` when it is empty.
Error removeFolderAt(Descriptor folder, const std::string &name);
// What is at `name`; a missing name is NodeKind::Missing, not an error.
Error inspectAt(Descriptor folder, const std::string &name, NodeInfo &info);
// The identity of an open file or folder; an empty one when unknown.
FileId identify(Descriptor fd);

// --- Files
// Makes a file with no name in `folder`, to be named by nameUnnamedFile. The
// system frees it with its last descriptor, so a process that dies while
// writing it leaves nothing behind. Fails where such files are not available.
Error createUnnamedFile(Descriptor folder, uint32_t mode, Descriptor &fd);
// Makes the file `name` for writing; Exists when the name is taken.
Error createFileAt(Descriptor folder, const std::string &name, uint32_t mode, Descriptor &fd);
// Gives the unnamed file `fd` the name `name`; Exists when it is taken.
Error nameUnnamedFile(Descriptor fd, Descriptor folder, const std::string &name);
// Gives the file `from` the second name `to`; Exists when `to` is taken, so
// nothing there is ever replaced.
Error linkAt(Descriptor folder, const std::string &from, const std::string &to);
// Moves `from` onto `to` in one step: `to` names the old file or the new one,
// never neither. Nothing is synced: a power loss may lose either.
Error renameAt(Descriptor folder, const std::string &from, const std::string &to);
Error removeFileAt(Descriptor folder, const std::string &name);
// Opens whatever is at `name` only to hold it, a link as the link: while the
// descriptor is open, the file outlives the loss of its name, and the system
// frees it at the last close instead.
Error holdAt(Descriptor folder, const std::string &name, Descriptor &fd);
// Makes a symbolic link `name` that points at `target`; Exists when the name
// is taken.
Error makeSymlinkAt(Descriptor folder, const std::string &name, const std::string &target);
// Writes all of the bytes; interrupted writes are resumed.
Error writeAll(Descriptor fd, const uint8_t *data, size_t length);
// Writes all of the bytes at `offset`, leaving the file's position alone;
// several threads may write different parts of one file at once.
Error writeAllAt(Descriptor fd, uint64_t offset, const uint8_t *data, size_t length);
// A hint of the final size, so the file system can place the file in one
// piece; file systems that cannot just grow the file.
void reserveSpace(Descriptor fd, uint64_t size);
// The permission bits of an open file or folder.
Error setMode(Descriptor fd, uint32_t mode);
// The modification time of an open file or folder; the access time stays.
Error setModified(Descriptor fd, int64_t seconds, uint32_t nanoseconds);

// --- The process
// The file mode creation mask, read from /proc without changing it; where
// /proc cannot be read it is set and at once restored, which a file made by
// another thread at that moment would feel.
uint32_t currentUmask();
// How many descriptors the process may have open; 1024 when it has no limit
// or the limit cannot be read.
size_t descriptorLimit();
// How many descriptors the process has open now; `unknown` when that cannot
// be told.
size_t descriptorsInUse(size_t unknown);
// Grows the process's table of descriptors to hold `count` of them (up to
// the limit), so that it need not grow while the call's threads use it:
// each time it grows while threads share it, the kernel waits for every CPU
// to pass a quiescent point (about 15 ms each, twice in a run of 100,000
// tiny files). It never shrinks, so this costs once per process.
void reserveDescriptorSlots(size_t count);
// A random number from the system; where it has none, one made of the
// process id, a counter and the time.
uint64_t randomNumber();

// --- Text
// Whether `name` matches the shell wildcard `pattern` (*, ?, [...]); the
// wildcards match `/` too.
bool matchesPattern(const std::string &pattern, const std::string &name);
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;  // month and day from 1
};
LocalTime localTime(int64_t seconds);
// Whether file names must follow Windows' rules: no reserved device names,
// none of the characters Windows cannot hold.
bool namesFollowWindowsRules();

}  // namespace unzip32::platform
