// Where the entries of one archive are decoded from: the archive, the end
// of its entries' data (the start of its central directory), and the
// progress that counts what is decoded.
#pragma once

#include <cstdint>

#include "archive/ArchiveFile.h"
#include "archive/EntryInfo.h"
#include "decode/ByteSinks.h"
#include "decode/DecodeProgress.h"
#include "decode/EntryData.h"

namespace unzip32 {

class EntrySource {
 public:
  // A method that can decodes an entry on up to `threads` threads.
  EntrySource(const ArchiveFile &file, uint64_t directoryStart, DecodeProgress *progress,
              unsigned threads = 1)
      : file_(file), directoryStart_(directoryStart), progress_(progress), threads_(threads) {}

  // See decodeEntry.
  void decode(const EntryInfo &entry, ByteSink &sink) const {
    decodeEntry(file_, directoryStart_, entry, sink, progress_, threads_);
  }
  // See decodeEncryptedEntry.
  bool decodeEncrypted(const EntryInfo &entry, const char *password, ByteSink &sink) const {
    return decodeEncryptedEntry(file_, directoryStart_, entry, password, sink, progress_);
  }
  // The same entries, their bytes not counted: for an entry decoded again.
  EntrySource uncounted() const { return {file_, directoryStart_, nullptr, threads_}; }
  // See decoderMemory.
  uint64_t memoryToDecode(const EntryInfo &entry) const {
    return decoderMemory(file_, directoryStart_, entry, threads_);
  }

 private:
  const ArchiveFile &file_;
  uint64_t directoryStart_;
  DecodeProgress *progress_;
  unsigned threads_;
};

}  // namespace unzip32
