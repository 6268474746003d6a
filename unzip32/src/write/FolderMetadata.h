// The modes and times of the folders of folder entries, set once every file
// of the call is written: writing into a folder changes its time, and a
// read-only mode would stop those writes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/EntryInfo.h"
#include "call/CallReport.h"
#include "write/Destination.h"

namespace unzip32 {

class FolderMetadata {
 public:
  // `display` is the folder's path below the destination, for messages.
  void record(std::vector<std::string> components, std::string display, const EntryInfo &entry,
              std::optional<uint32_t> mode, std::optional<FileTime> modified);
  // Sets what was recorded, in order. A folder that cannot be opened or
  // whose mode or time cannot be set is reported as its entry's failure.
  void settle(Destination &destination, CallReport &report) const;

 private:
  struct Pending {
    std::vector<std::string> components;
    std::string display;
    const EntryInfo *entry;
    std::optional<uint32_t> mode;
    std::optional<FileTime> modified;
  };
  std::vector<Pending> pending_;
};

}  // namespace unzip32
