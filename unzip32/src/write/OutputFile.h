// A file written without its final name and given that name only once it is
// complete, so an existing file is replaced in one step and a failed entry
// leaves nothing behind. The file is written unnamed, so a process that dies
// while writing it leaves nothing either; a new file is linked in under its
// name, a replacement is linked under a temporary name and at once renamed
// onto the old file, which is freed off the writer's path when the caller
// gives an OldFiles. Where unnamed files are not available it is written
// under a temporary name, which a process killed before the rename leaves.
// A small new file checked in memory already may instead be made under its
// final name at once (see the constructor).
// Nothing is synced to the disk: all this holds when the process dies, not
// when the system does (a power loss may leave a file empty or short).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "archive/EntryInfo.h"
#include "platform/System.h"
#include "write/Destination.h"
#include "write/OldFiles.h"

namespace unzip32 {

// How an output file is made and put in place.
struct OutputFileSettings {
  uint32_t mode = 0644;  // it is created with this mode
  uint32_t umask = 022;  // tells whether `mode` needs a chmod
  // A file of the final name exists and is to be replaced.
  bool replacing = false;
  // A file of that name that appears while this one is written is replaced
  // only when this is set; otherwise it is kept and commit() raises
  // UZ_SKIPPED.
  bool mayReplace = true;
  // Makes a new file under its final name from the start, for bytes decoded
  // and checked already and written in one go: it is removed again on any
  // failure, but a process killed during that write may leave it short.
  bool nameAtOnce = false;
  // With nameAtOnce: a name that is taken makes nothing, and nameTaken()
  // says so, for the caller to look at what is there.
  bool stopIfNameTaken = false;
};

class OutputFile {
 public:
  // Raises UZ_WRITE_ERROR when the file cannot be made.
  OutputFile(Folder folder, std::string finalName, const OutputFileSettings &settings);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  // Hints the final size so the file system can place it in one piece.
  void reserve(uint64_t size);
  void write(const uint8_t *data, size_t length);
  // Writes at `offset`; threads may write different parts at once.
  void writeAt(uint64_t offset, const uint8_t *data, size_t length);
  // Sets mode and time, then renames the file onto its final name. A file
  // it replaces is handed to `oldFiles` to be freed; without it, it is freed
  // at once.
  void commit(const std::optional<FileTime> &modified, OldFiles *oldFiles = nullptr);
  // Nothing was made: see OutputFileSettings::stopIfNameTaken.
  bool nameTaken() const { return nameTaken_; }

 private:
  void closeChecked();
  void removeNamedAtOnce();
  [[noreturn]] void keptExisting();

  Folder folder_;
  std::string finalName_;
  std::string tempName_;  // empty while the file has no name
  uint32_t mode_;
  bool needsChmod_;
  bool replacing_;
  bool mayReplace_;
  platform::Descriptor fd_ = platform::kNoDescriptor;
  bool committed_ = false;
  bool namedAtOnce_ = false;  // made under its final name
  bool nameTaken_ = false;
};

// Makes a link under a temporary name and renames it onto `finalName`.
void createLink(const Folder &folder, const std::string &finalName, const std::string &target);

// A fresh, random temporary name (".orbisk-<16 hex digits>.tmp"); a caller
// whose name turns out taken draws another.
std::string temporaryName();

}  // namespace unzip32
