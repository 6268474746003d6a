#include "write/FolderMetadata.h"

#include "common/EngineError.h"
#include "write/FileMetadata.h"

namespace unzip32 {

void FolderMetadata::record(std::vector<std::string> components, std::string display,
                            const EntryInfo &entry, std::optional<uint32_t> mode,
                            std::optional<FileTime> modified) {
  pending_.push_back({std::move(components), std::move(display), entry, mode, modified});
}

std::vector<EntryOutcome> FolderMetadata::settle(Destination &destination) const {
  std::vector<EntryOutcome> failures;
  for (const Pending &folder : pending_) {
    try {
      Folder handle = destination.openFolder(folder.components, folder.components.size());
      setModeAndTime(handle->fd(), folder.mode, folder.modified, "folder ", folder.display);
    } catch (const EngineError &e) {
      failures.push_back(entryFailed(e, folder.entry));
    }
  }
  return failures;
}

}  // namespace unzip32
