#include "call/Extraction.h"

#include <algorithm>
#include <optional>
#include <string>

#include "api/OptionChecks.h"
#include "archive/EntryOverlaps.h"
#include "archive/OpenIndex.h"
#include "call/CallContext.h"
#include "call/Listing.h"
#include "common/EngineError.h"
#include "common/Result.h"
#include "plan/EntryPlanner.h"
#include "plan/EntrySelection.h"
#include "platform/System.h"
#include "write/EntryWriter.h"
#include "write/FolderMetadata.h"

namespace unzip32 {

namespace {

// Bytes of buffers allowed in flight at once, whatever the archive.
constexpr size_t kMemoryBudget = 24u << 20;
// Freeing an old file waits for the disk as much as it computes, so more
// threads than cores overlap those waits (8 freed a tree of 40,000 files
// faster than 4; 16 bought nothing more).
constexpr unsigned kOldFileThreads = 8;
constexpr size_t kMaxOldFilesHeld = 256;

// Sums of sizes saturate: sizes that lie must not wrap around to small ones.
uint64_t saturatingAdd(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

class Extraction {
 public:
  explicit Extraction(const ExtractionRequest &request)
      : call_(request),
        selection_(request.include, request.exclude),
        planner_(call_),
        writer_(call_, folders_) {}
  // Jobs still in flight when a fault ends the call use the writer: they
  // stop before it goes.
  ~Extraction() { call_.pipeline.reset(); }
  Extraction(const Extraction &) = delete;
  Extraction &operator=(const Extraction &) = delete;

  int32_t run();

 private:
  void open();
  void fillSummary();
  uint64_t selectedSize() const;
  // False when the service callback cancelled or a full disk stopped the call.
  bool handle(const EntryInfo &entry);
  void extractEntry(const EntryInfo &entry);
  int32_t finish();
  // Tells the extension the result of the archive as a whole.
  int32_t reportArchive(int32_t result, const std::string &reason) const;
  std::string recoveryLine() const;

  CallContext call_;
  std::optional<Recovery> recovery_;  // set when the index was recovered
  EntrySelection selection_;
  FolderMetadata folders_;
  EntryPlanner planner_;
  EntryWriter writer_;
};

int32_t Extraction::run() {
  open();
  for (const EntryInfo &entry : call_.index.entries) {
    if (!handle(entry) || !call_.progress.poll()) break;
    call_.pipeline->reportReady();
  }
  return finish();
}

// Reads the archive's index and readies the destination and the pipeline.
void Extraction::open() {
  USERFUNCTIONS &callbacks = call_.callbacks;
  callbacks.EntryCount = callbacks.TotalSize = callbacks.TotalCompressedSize = 0;
  callbacks.CompressionFactor = callbacks.CommentLength = 0;
  call_.umask = platform::currentUmask();
  call_.file = std::make_unique<ArchiveFile>(call_.options.ArchivePath);
  OpenedIndex opened = openArchiveIndex(*call_.file);
  call_.index = std::move(opened.index);
  recovery_ = std::move(opened.recovery);
  fillSummary();
  const unsigned workers = workerCount(call_.options);
  if (call_.writing()) {
    if (workers > 0)
      call_.oldFiles = std::make_unique<OldFiles>(
          kOldFileThreads, std::min(kMaxOldFilesHeld, platform::descriptorLimit() / 8));
    const size_t held = call_.oldFiles ? call_.oldFiles->capacity() : 0;
    call_.destination = std::make_unique<Destination>(call_.options.ExtractDir, workers, held);
  }
  call_.overlaps = findOverlaps(call_.index.entries);
  planner_.reserve(call_.index.entries.size());
  call_.progress.setTotal(selectedSize());
  call_.pipeline = std::make_unique<Pipeline>(
      workers, kMemoryBudget, [this](const EntryOutcome &o) { call_.report.report(o); },
      call_.progress);
  call_.progress.setEntryNameSource([this] {
    std::string name = call_.pipeline->oldestInFlight();
    if (name.empty() && call_.currentEntry) name = *call_.currentEntry;
    return name;
  });
}

void Extraction::fillSummary() {
  uint64_t size = 0, compressed = 0;
  for (const EntryInfo &e : call_.index.entries) {
    size = saturatingAdd(size, e.size);
    compressed = saturatingAdd(compressed, e.compressedSize);
  }
  USERFUNCTIONS &callbacks = call_.callbacks;
  callbacks.EntryCount = call_.index.entries.size();
  callbacks.TotalSize = size;
  callbacks.TotalCompressedSize = compressed;
  callbacks.CompressionFactor =
      size == 0 || compressed >= size ? 0 : static_cast<uint32_t>(1000 - compressed * 1000 / size);
  callbacks.CommentLength = call_.index.commentLength;
}

uint64_t Extraction::selectedSize() const {
  uint64_t total = 0;
  for (const EntryInfo &e : call_.index.entries)
    if (selection_.selects(e.name)) total = saturatingAdd(total, e.size);
  return total;
}

bool Extraction::handle(const EntryInfo &entry) {
  // A full disk, on this thread or on a worker, ends the call: no later
  // entry is tried.
  if (call_.progress.stopped()) return false;
  if (!selection_.selects(entry.name)) return true;
  USERFUNCTIONS &callbacks = call_.callbacks;
  if (callbacks.service && callbacks.service(entry.name.c_str(), entry.size) != 0) {
    call_.progress.cancel();
    return false;
  }
  if (call_.options.ListOnly) {
    listEntry(callbacks, entry);
    return true;
  }
  call_.currentEntry = &entry.name;
  call_.entryCounted = false;
  try {
    extractEntry(entry);
  } catch (const EngineError &e) {
    EntryOutcome outcome = entryFailed(e.result(), entry, e.what());
    outcome.diskFull = e.diskFull();
    call_.pipeline->submitOutcome(std::move(outcome));
  }
  if (!call_.entryCounted) call_.progress.skip(entry.size);
  return true;
}

void Extraction::extractEntry(const EntryInfo &entry) {
  std::optional<EntryPath> path = planner_.pathOf(entry);
  if (!path) return;
  if (call_.options.TestOnly) return writer_.test(entry, path->display);
  const bool madeBefore = planner_.claim(entry, *path);
  // Jobs in flight hold their folders open: once those use up the share of
  // descriptors, they finish before another folder is opened.
  if (call_.destination->crowded()) call_.pipeline->finish();
  if (entry.isDirectory()) {
    writer_.makeFolder(entry, *path);
    planner_.folderMade(*path);
    return;
  }
  std::optional<Target> target = planner_.target(entry, *path, madeBefore);
  if (!target) return;
  if (entry.isSymlink()) {
    path->components.pop_back();
    return writer_.writeLink(entry, *target, path->components);
  }
  if (entry.encrypted()) return writer_.writeEncrypted(entry, &*target, path->display);
  writer_.writeFile(entry, *target);
}

// Waits for the work in flight, then tidies the destination and sets the
// folders' modes and times.
int32_t Extraction::finish() {
  call_.pipeline->finish();
  call_.oldFiles.reset();
  const bool cancelled = call_.progress.cancelled();
  if (call_.destination) {
    // Folders made only for entries that were not written go again.
    if (cancelled || call_.report.worst() != UZ_OK) call_.destination->removeEmptyMadeFolders();
    folders_.settle(*call_.destination, call_.report);
  }
  if (cancelled) {
    call_.report.say("extraction cancelled", true);
    return UZ_CANCELLED;
  }
  if (call_.callbacks.sound) call_.callbacks.sound();
  const int32_t worst = call_.report.worst();
  if (call_.progress.stopped()) {
    // The caller learns that the call stopped short from this one report,
    // which takes the place of a recovered archive's.
    call_.report.say(std::string("extraction stopped: ") + UZ_REASON_DISK_FULL, true);
    if (call_.extension.EntryResult)
      call_.extension.EntryResult(call_.extension.Context, nullptr, UZ_WRITE_ERROR,
                                  UZ_REASON_DISK_FULL);
    return worseResult(worst, UZ_WRITE_ERROR);
  }
  if (!recovery_) return worst;
  // A damaged archive that gave back entries says so once they are known;
  // one that gave back nothing failed as a whole, for the reason its
  // directory was unusable.
  if (worst > UZ_WRITE_ERROR || call_.options.ListOnly || call_.report.succeeded() > 0) {
    call_.report.say(recoveryLine(), true);
    return reportArchive(worst > UZ_WRITE_ERROR ? worst : UZ_DAMAGED_ARCHIVE, recoveryLine());
  }
  const size_t found = recovery_->entries;
  const std::string reason =
      recovery_->damage + (found == 1
                               ? "; the one entry found in its local headers could not be extracted"
                               : "; none of the " + std::to_string(found) +
                                     " entries found in its local headers could be extracted");
  call_.report.say(reason, true);
  return reportArchive(UZ_BAD_ARCHIVE, reason);
}

int32_t Extraction::reportArchive(int32_t result, const std::string &reason) const {
  if (call_.extension.EntryResult)
    call_.extension.EntryResult(call_.extension.Context, nullptr, result, reason.c_str());
  return result;
}

std::string Extraction::recoveryLine() const {
  const Recovery &r = *recovery_;
  return r.damage + "; " + std::to_string(r.entries) +
         (r.entries == 1 ? " entry was" : " entries were") +
         " recovered from their local headers; " +
         (r.cutShort ? "the archive breaks off" : "the recovered entries end") + " at byte " +
         std::to_string(r.brokenAt);
}

}  // namespace

int32_t extractArchive(const ExtractionRequest &request) {
  Extraction extraction(request);
  return extraction.run();
}

}  // namespace unzip32
