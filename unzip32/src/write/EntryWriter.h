// Writing one entry where the planner put it: a file (decoded in memory or
// streamed, on a worker), a folder, a link, or an encrypted entry (on the
// calling thread, for its password prompt); in test mode only decoding.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/EntryInfo.h"
#include "call/CallContext.h"
#include "plan/EntryPlanner.h"
#include "write/FolderMetadata.h"

namespace unzip32 {

class EntryWriter {
 public:
  EntryWriter(CallContext &call, FolderMetadata &folders) : call_(call), folders_(folders) {}

  // Decodes and checks the entry, writing nothing.
  void test(const EntryInfo &entry, const std::string &display);
  // Makes the folder; its mode and time are set at the end of the call.
  void makeFolder(const EntryInfo &entry, const EntryPath &path);
  void writeFile(const EntryInfo &entry, const Target &target);
  // `linkFolder` holds the folders the link is in, below the destination.
  void writeLink(const EntryInfo &entry, const Target &target,
                 const std::vector<std::string> &linkFolder);
  // Without a target the entry is only tested.
  void writeEncrypted(const EntryInfo &entry, const Target *target, const std::string &display);

 private:
  uint32_t fileMode(const EntryInfo &entry) const;
  std::optional<uint32_t> folderMode(const EntryInfo &entry) const;
  std::optional<FileTime> fileTime(const EntryInfo &entry) const;

  CallContext &call_;
  FolderMetadata &folders_;
};

}  // namespace unzip32
