// The modes and times of the folders of folder entries, set once every file
// of the call is written: writing into a folder changes its time, and a
// read-only mode would stop those writes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/EntryInfo.h"
#include "write/Destination.h"
#include "write/EntryOutcome.h"

namespace unzip32 {

class FolderMetadata {
 public:
  // `display` is the folder's path below the destination, for messages.
  void record(std::vector<std::string> components, std::string display, const EntryInfo &entry,
              std::optional<uint32_t> mode, std::optional<FileTime> modified);
  // Sets what was recorded, in order. Returns, as its entry's failure, each
  // folder that could not be opened or whose mode or time could not be set.
  std::vector<EntryOutcome> settle(Destination &destination) const;

 private:
  struct Pending {
    std::vector<std::string> components;
    std::string display;
    EntryInfo entry;  // a copy: the call reads its entries a window at a time
    std::optional<uint32_t> mode;
    std::optional<FileTime> modified;
  };
  std::vector<Pending> pending_;
};

}  // namespace unzip32
