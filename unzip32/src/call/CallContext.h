// What the parts of one call share: its options and callbacks, how it
// reports, the archive and its index, the destination, and the work in
// flight. Extraction sets the members up in the order of the call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UnZip32.h"
#include "archive/ArchiveFile.h"
#include "archive/ArchiveIndex.h"
#include "call/CallProgress.h"
#include "call/CallReport.h"
#include "call/Extraction.h"
#include "call/Pipeline.h"
#include "write/Destination.h"
#include "write/OldFiles.h"

namespace unzip32 {

struct CallContext {
  explicit CallContext(const ExtractionRequest &request)
      : options(request.options),
        callbacks(*request.callbacks),
        extension(request.extension),
        report(options, callbacks, extension),
        progress(extension.Progress, extension.Context) {}
  CallContext(const CallContext &) = delete;
  CallContext &operator=(const CallContext &) = delete;

  bool writing() const { return !options.ListOnly && !options.TestOnly; }
  // Hands a job on; its decoding counts the entry's bytes.
  void submitJob(Pipeline::Job job, size_t cost, const EntryInfo &entry,
                 const void *lane = nullptr) {
    entryCounted = true;
    pipeline->submit(std::move(job), cost, entry.name, lane);
  }

  const DCL options;
  USERFUNCTIONS &callbacks;
  const UZ_EXTENSION extension;
  CallReport report;
  CallProgress progress;
  uint32_t umask = 022;
  std::unique_ptr<ArchiveFile> file;
  ArchiveIndex index;
  std::vector<bool> overlaps;                // by entry index
  std::unique_ptr<Destination> destination;  // only when writing
  // Where replaced files are freed; only when writing with workers. Declared
  // before the pipeline, so that jobs still in flight stop first.
  std::unique_ptr<OldFiles> oldFiles;
  std::unique_ptr<Pipeline> pipeline;
  // The entry the calling thread works on, or last handed on; progress names
  // it when no job is in flight.
  const std::string *currentEntry = nullptr;
  bool entryCounted = false;  // its bytes are counted as they are decoded
};

}  // namespace unzip32
