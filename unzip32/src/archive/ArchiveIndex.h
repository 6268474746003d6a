// Reading an archive's central directory: checked whole once, then read
// again a window of entries at a time, so that memory does not grow with
// the number of entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "archive/ArchiveFile.h"
#include "archive/CodePages.h"
#include "archive/DosTime.h"
#include "archive/EntryInfo.h"
#include "archive/EntryTotals.h"
#include "common/EngineError.h"

namespace unzip32 {

// Where the central directory's records lie, and what turns their offsets
// into positions in the file.
struct DirectoryRecords {
  uint64_t start = 0;
  uint64_t size = 0;
  uint64_t shift = 0;  // data in front of the archive (a self-extractor)
};

struct ArchiveIndex {
  // An index recovered from the local headers holds its entries here; one
  // read from the central directory holds none and reads `records` again.
  std::vector<EntryInfo> entries;
  std::optional<DirectoryRecords> records;
  size_t entryCount = 0;  // of the records
  // The code page names stored without the UTF-8 flag are read in.
  CodePage legacyPage = CodePage::Cp437;
  uint64_t centralDirectoryStart = 0;  // no entry's data may reach past it
  uint32_t commentLength = 0;
  // Gathered while the records were checked; none for an index recovered
  // from the local headers.
  std::optional<EntryTotals> totals;

  size_t size() const { return records ? entryCount : entries.size(); }
};

// Raised by readArchiveIndex for a single file that is the last disk of a
// spanned set; a caller that does not open the other disks sees an archive
// refused as split.
class SpannedArchive : public EngineError {
 public:
  explicit SpannedArchive(uint32_t lastDisk)
      : EngineError(UZ_BAD_ARCHIVE, "split archives are not supported"), lastDisk_(lastDisk) {}
  uint32_t lastDisk() const { return lastDisk_; }

 private:
  uint32_t lastDisk_;
};

// Reads every record of the central directory once, to check it and to
// choose the code page of its legacy names, keeping no entries. Raises
// UZ_BAD_ARCHIVE when the file is not a zip archive or its central
// directory is damaged or inconsistent, and SpannedArchive when the file
// is one disk of several whose other disks are not open yet.
ArchiveIndex readArchiveIndex(const ArchiveFile &file);

class DirectoryReader;

// The entries of an index in order, a window at a time. Raises
// UZ_BAD_ARCHIVE should the directory no longer read as it did.
class EntryWindows {
 public:
  // Each entry takes 144 bytes, and its name more when longer than 15
  // bytes: some 3 MiB a window for names of about 20 bytes.
  static constexpr size_t kWindowEntries = 16384;
  // The first window is small and each next one four times larger up to
  // kWindowEntries, so the first jobs of a call start after a few entries
  // are read instead of a whole window: reading 10,000 entries takes over
  // a millisecond, in which the workers of a batch have nothing to do.
  static constexpr size_t kFirstWindowEntries = 256;

  // `file` and `index` outlive the reader.
  EntryWindows(const ArchiveFile &file, const ArchiveIndex &index);
  ~EntryWindows();
  EntryWindows(const EntryWindows &) = delete;
  EntryWindows &operator=(const EntryWindows &) = delete;

  // Replaces `window` with the next entries; false once all were read.
  bool next(std::vector<EntryInfo> &window);

 private:
  const ArchiveFile &file_;
  const ArchiveIndex &index_;
  size_t nextEntry_ = 0;
  size_t windowEntries_ = kFirstWindowEntries;
  std::unique_ptr<DirectoryReader> reader_;
  DosTimeConverter dosTime_;
};

}  // namespace unzip32
