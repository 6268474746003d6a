// Writing one entry where the planner put it: a file (decoded in memory or
// streamed, as a job for a worker), a folder, a link, or an encrypted entry
// (on the calling thread, for its password prompt); in test mode only
// decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UnZip32.h"
#include "archive/EntryInfo.h"
#include "decode/DecodeProgress.h"
#include "decode/EntrySource.h"
#include "write/Destination.h"
#include "write/EntryOutcome.h"
#include "write/ExistingFile.h"
#include "write/FolderMetadata.h"
#include "write/OldFiles.h"

namespace unzip32 {

// Where a file or link goes.
struct Target {
  Folder folder;
  std::string finalName;
  std::string display;     // its path below the destination
  bool replacing = false;  // a file of that name is there already
  // A file of that name that appears while the entry is written may be
  // replaced: only when the options replace without asking.
  bool mayReplace = false;
  // Such a file is asked about (see EntryOutcome::replaceAppeared): when the
  // options ask about existing files.
  bool askIfAppears = false;
  // Set when nobody has looked at the name yet: the writer looks before it
  // writes (a small file by making it under the name), and these rules say
  // what becomes of what it finds.
  std::optional<ReplaceRules> lookFirst = std::nullopt;
};

// Work for a worker: decoding and writing one entry. `cost` is the memory it
// holds while in flight; jobs of one `lane` (the folder they write into) are
// best run in a row on one thread.
struct EntryJob {
  std::function<EntryOutcome()> run;
  size_t cost = 0;
  const void *lane = nullptr;
};

// What writing on the calling thread came to: the entry's outcome, and
// whether its bytes went through decoding (and so were counted there).
struct WrittenHere {
  EntryOutcome outcome;
  bool bytesCounted = false;
};

// What the writer works with; the references outlive it.
struct WriterResources {
  const EntrySource &source;
  DecodeProgress &progress;
  Destination *destination;  // null when only testing
  OldFiles *oldFiles;        // null without workers: replaced files are freed at once
  FolderMetadata &folders;
  PasswordCallbackFn password;  // null when no password can be asked
  uint32_t umask;
  bool restorePermissions;
  bool keepFileTimes;  // the files' times are left as the writes set them
};

class EntryWriter {
 public:
  explicit EntryWriter(const WriterResources &resources) : use_(resources) {}

  // Decodes and checks a file entry, writing nothing.
  EntryJob test(const EntryInfo &entry, const std::string &display) const;
  // Decodes the entry into its file.
  EntryJob writeFile(const EntryInfo &entry, const Target &target) const;
  // Makes the folder; its mode and time are set at the end of the call.
  EntryOutcome makeFolder(const EntryInfo &entry, const std::vector<std::string> &components,
                          const std::string &display);
  // `linkFolder` holds the folders the link is in, below the destination.
  // Raises for a link that is refused before its target is read.
  WrittenHere writeLink(const EntryInfo &entry, const Target &target,
                        const std::vector<std::string> &linkFolder) const;
  // Asks for the password and decodes; without a target the entry is only
  // tested. The entries before it must be finished: the prompt is a
  // callback on the calling thread.
  WrittenHere writeEncrypted(const EntryInfo &entry, const Target *target,
                             const std::string &display) const;

 private:
  // Looks at what stands at the target's name when nobody has yet: the
  // outcome that takes the entry's place, or nothing and `target` updated.
  // `decoded` when the entry's bytes were decoded (and counted) already.
  std::optional<EntryOutcome> lookAtName(const EntryInfo &entry, Target &target, bool whole,
                                         bool decoded) const;
  // The work that writes the entry over the file at its name, once the user
  // said to replace that; `counted` when its bytes were counted before.
  std::function<EntryOutcome()> replacement(const EntryInfo &entry, const Target &target,
                                            bool whole, bool counted) const;
  // Decodes the entry from `source` into its file and puts that in place.
  EntryOutcome decodeIntoFile(const EntrySource &source, const EntryInfo &entry,
                              const Target &target, bool whole) const;
  uint32_t fileMode(const EntryInfo &entry) const;
  std::optional<uint32_t> folderMode(const EntryInfo &entry) const;
  std::optional<FileTime> fileTime(const EntryInfo &entry) const;
  // Tries the passwords the callback gives; the outcome of the entry.
  // `decoding` is set once a password was tried on its bytes.
  EntryOutcome decodeWithPassword(const EntryInfo &entry, const Target *target,
                                  const std::string &display, bool &decoding) const;

  WriterResources use_;
};

}  // namespace unzip32
