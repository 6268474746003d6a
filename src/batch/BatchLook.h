// A look at what a batch would do to the destination before anything is written, learned from
// the archives' listings: the bytes the archives hold, the files already in the destination that
// entries would replace, and the names that more than one archive of the batch writes.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

struct BatchPreview {
  uint64_t totalBytes = 0;     // the uncompressed bytes of every entry
  uint64_t replacedBytes = 0;  // the sizes of the existing files that would be replaced
  uint64_t existingCount = 0;  // files in the destination that entries would replace
  uint64_t sharedCount = 0;    // other names written by more than one archive
  QStringList existingNames;   // the first kListedNames of each, relative to the destination
  QStringList sharedNames;

  static constexpr qsizetype kListedNames = 1000;

  bool wouldReplace() const { return existingCount > 0 || sharedCount > 0; }
};

class BatchLook {
 public:
  // destination: the folder's path as the system gives it.
  BatchLook(const QByteArray &destination, int archiveCount);
  ~BatchLook();
  BatchLook(const BatchLook &) = delete;
  BatchLook &operator=(const BatchLook &) = delete;

  // The entries that follow belong to this archive of the batch.
  void beginArchive(int index) { archive_ = index; }
  // One entry as the listing gives it: its name in the archive (UTF-8), its size and its kind
  // ('d' folder, 'l' link, '-' file).
  void addEntry(const char *name, uint64_t size, char kind);

  const BatchPreview &preview() const { return preview_; }

 private:
  bool folderExists(const std::string &folder);
  // Whether a file (not a folder) is at place; counts it as one to be replaced, and names it,
  // when it is.
  bool countIfOnDisk(const std::string &place);

  int destinationFd_ = -1;
  int archive_ = 0;
  BatchPreview preview_;
  bool acrossArchives_;                            // more than one archive: look for shared names
  std::unordered_map<std::string, bool> folders_;  // below the destination: exists?
  // Paths by their 64-bit hash, which keeps a million entries in a few dozen MiB: the first
  // archive that writes each and whether the file is on disk already, and those already counted
  // as shared.
  struct FirstWriter {
    int archive;
    bool onDisk;
  };
  std::unordered_map<uint64_t, FirstWriter> writtenBy_;
  std::unordered_set<uint64_t> shared_;
};

// The place below the destination an entry's name leads to, with `\` read as a separator as the
// engine reads it, roots and drive letters removed; empty for a name the engine refuses.
std::string PlaceOfEntry(const char *name);
