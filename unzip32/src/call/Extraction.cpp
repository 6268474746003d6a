#include "call/Extraction.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "archive/ArchiveFile.h"
#include "archive/EntryTotals.h"
#include "archive/OpenIndex.h"
#include "call/CallProgress.h"
#include "call/CallReport.h"
#include "call/Listing.h"
#include "call/Pipeline.h"
#include "call/WorkerCount.h"
#include "common/EngineError.h"
#include "common/Result.h"
#include "decode/EntrySource.h"
#include "plan/EntryPlanner.h"
#include "plan/EntrySelection.h"
#include "platform/System.h"
#include "write/Destination.h"
#include "write/EntryWriter.h"
#include "write/FolderMetadata.h"
#include "write/OldFiles.h"

namespace unzip32 {

namespace {

// Bytes of buffers allowed in flight at once, whatever the archive.
constexpr size_t kMemoryBudget = 24u << 20;
// Freeing an old file waits for the disk as much as it computes, so more
// threads than cores overlap those waits (8 freed a tree of 40,000 files
// faster than 4; 16 bought nothing more).
constexpr unsigned kOldFileThreads = 8;
constexpr size_t kMaxOldFilesHeld = 256;

// Room in the process's descriptor table made before the call's threads
// start (platform::reserveDescriptorSlots).
constexpr size_t kDescriptorSlots = 1024;

// Fewer folder entries in a row are made in their turns: waking the
// workers would cost more than it saves.
constexpr size_t kFoldersMadeTogether = 16;

bool writing(const DCL &options) {
  return !options.ListOnly && !options.TestOnly;
}

// One call: the only unit that holds the call's state; the planner, the
// writer and the pipeline each get what they use from it.
class Extraction {
 public:
  explicit Extraction(const ExtractionRequest &request)
      : options_(request.options),
        callbacks_(*request.callbacks),
        extension_(request.extension),
        report_(options_, callbacks_, extension_),
        progress_(extension_.Progress, extension_.Context),
        selection_(request.include, request.exclude) {}
  // Jobs still in flight when a fault ends the call use the writer's
  // resources: they stop before those go.
  ~Extraction() { pipeline_.reset(); }
  Extraction(const Extraction &) = delete;
  Extraction &operator=(const Extraction &) = delete;

  int32_t run();

 private:
  void open();
  // The summary for the caller, the entries whose data overlap and the
  // bytes of the selected entries, from the index's totals where it can.
  void survey();
  // Makes the folders of the folder entries in a row from `first` at once,
  // when nothing is in flight, and returns where the row ends. Nothing is
  // written between them, so making them before their turn changes no
  // outcome; their turns then find them open. Made one by one in their
  // turns, they kept every worker waiting for the files after them (a row
  // of 134: about 3 ms on the calling thread, 1.6-1.9 ms on four threads).
  size_t prepareFolders(const std::vector<EntryInfo> &window, size_t first);
  // False when the service callback cancelled or a full disk stopped the call.
  bool handle(const EntryInfo &entry);
  // True when the entry's bytes were counted by decoding them.
  bool extractEntry(const EntryInfo &entry);
  bool writeTarget(const EntryInfo &entry, EntryPath &path, const Claim &claim);
  void submit(EntryJob job, const EntryInfo &entry);
  // Whether to replace an existing file, asked after the outcomes so far
  // are reported.
  bool askReplace(const std::string &display);
  // Reports an outcome as the pipeline hands it on; a file that appeared
  // while its entry was written is asked about first, and replaced when the
  // answer says so.
  void reportOutcome(const EntryOutcome &outcome);
  int32_t finish();
  // Tells the extension the result of the archive as a whole.
  int32_t reportArchive(int32_t result, const std::string &reason) const;
  std::string recoveryLine() const;

  const DCL options_;
  USERFUNCTIONS &callbacks_;
  const UZ_EXTENSION extension_;
  CallReport report_;
  CallProgress progress_;
  EntrySelection selection_;
  FolderMetadata folders_;
  std::unique_ptr<ArchiveFile> file_;
  ArchiveIndex index_;
  // The window of entries the call works on and the one before it, whose
  // jobs may still be in flight; jobs refer to their entries.
  std::array<std::vector<EntryInfo>, 2> windows_;
  uint64_t selectedSize_ = 0;
  std::optional<Recovery> recovery_;  // set when the index was recovered
  std::vector<bool> overlaps_;        // by entry index
  std::optional<EntrySource> source_;
  std::unique_ptr<Destination> destination_;  // only when writing
  // Where replaced files are freed; only when writing with workers. Declared
  // before the pipeline, so that jobs still in flight stop first.
  std::unique_ptr<OldFiles> oldFiles_;
  std::optional<EntryPlanner> planner_;
  std::optional<EntryWriter> writer_;
  std::unique_ptr<Pipeline> pipeline_;
  // The entry the calling thread works on, or last handed on; progress names
  // it when no job is in flight.
  const std::string *currentEntry_ = nullptr;
  // The jobs numbered below this may bring back a question about a file.
  uint64_t questionsBefore_ = 0;
};

int32_t Extraction::run() {
  open();
  EntryWindows windows(*file_, index_);
  uint64_t previousWindowStart = 0;
  bool goOn = true;
  for (size_t turn = 0; goOn; ++turn) {
    // The buffer to fill holds the window before the previous one: only its
    // jobs must have landed, so the workers stay busy across the change.
    std::vector<EntryInfo> &window = windows_[turn % 2];
    pipeline_->finishBefore(previousWindowStart);
    previousWindowStart = pipeline_->submitted();
    currentEntry_ = nullptr;
    if (!windows.next(window)) break;
    size_t foldersPrepared = 0;
    for (size_t i = 0; i < window.size(); ++i) {
      const EntryInfo &entry = window[i];
      if (i >= foldersPrepared && entry.isDirectory()) foldersPrepared = prepareFolders(window, i);
      goOn = handle(entry) && progress_.poll();
      if (!goOn) break;
      pipeline_->reportReady();
    }
  }
  return finish();
}

// Reads the archive's index and readies the destination, the planner, the
// writer and the pipeline.
void Extraction::open() {
  callbacks_.EntryCount = callbacks_.TotalSize = callbacks_.TotalCompressedSize = 0;
  callbacks_.CompressionFactor = callbacks_.CommentLength = 0;
  const uint32_t umask = platform::currentUmask();
  file_ = std::make_unique<ArchiveFile>(options_.ArchivePath);
  OpenedIndex opened = openArchiveIndex(*file_);
  index_ = std::move(opened.index);
  recovery_ = std::move(opened.recovery);
  survey();
  // One entry's decoder may use every thread the call may have, however
  // few entries start workers.
  const unsigned threads = workerCount(options_);
  const unsigned workers = workersForArchive(options_, index_.size(), selectedSize_);
  if (writing(options_)) {
    // Before any thread of the call starts: folders kept open, the workers'
    // files and old files held while they are freed come to fewer than this.
    platform::reserveDescriptorSlots(kDescriptorSlots);
    if (workers > 0)
      oldFiles_ =
          std::make_unique<OldFiles>(std::min(kOldFileThreads, workers),
                                     std::min(kMaxOldFilesHeld, platform::descriptorLimit() / 8));
    const size_t held = oldFiles_ ? oldFiles_->capacity() : 0;
    destination_ = std::make_unique<Destination>(options_.ExtractDir, workers, held);
  }
  source_.emplace(*file_, index_.centralDirectoryStart, &progress_,
                  entryThreadCount(options_, threads));
  planner_.emplace(options_, overlaps_);
  if (writing(options_)) planner_->reserve(index_.size());
  writer_.emplace(WriterResources{.source = *source_,
                                  .progress = progress_,
                                  .destination = destination_.get(),
                                  .oldFiles = oldFiles_.get(),
                                  .folders = folders_,
                                  .password = callbacks_.password,
                                  .umask = umask,
                                  .restorePermissions = options_.RestorePermissions != 0,
                                  .keepFileTimes = options_.KeepFileTimes != 0});
  progress_.setTotal(selectedSize_);
  pipeline_ = std::make_unique<Pipeline>(
      workers, kMemoryBudget, [this](const EntryOutcome &o) { reportOutcome(o); }, progress_);
  progress_.setEntryNameSource([this] {
    std::string name = pipeline_->oldestInFlight();
    if (name.empty() && currentEntry_) name = *currentEntry_;
    return name;
  });
}

void Extraction::survey() {
  // The directory is read again only for what its check did not gather:
  // the size of the entries chosen by name, or all of it for an index
  // recovered from the local headers.
  const bool byName = !selection_.selectsAll();
  std::optional<EntryTotalsCounter> counter;
  if (!index_.totals) counter.emplace(index_.size());
  uint64_t selected = 0;
  if (byName || counter) {
    EntryWindows windows(*file_, index_);
    std::vector<EntryInfo> window;
    while (windows.next(window)) {
      for (const EntryInfo &e : window) {
        if (counter) counter->add(e);
        if (selection_.selects(e.name)) selected = saturatingAdd(selected, e.size);
      }
    }
  }
  EntryTotals totals = counter ? counter->finish(index_.size()) : std::move(*index_.totals);
  index_.totals.reset();
  overlaps_ = std::move(totals.overlaps);
  selectedSize_ = byName ? selected : totals.size;
  const uint64_t size = totals.size, compressed = totals.compressedSize;
  callbacks_.EntryCount = index_.size();
  callbacks_.TotalSize = size;
  callbacks_.TotalCompressedSize = compressed;
  callbacks_.CompressionFactor =
      size == 0 || compressed >= size ? 0 : static_cast<uint32_t>(1000 - compressed * 1000 / size);
  callbacks_.CommentLength = index_.commentLength;
}

size_t Extraction::prepareFolders(const std::vector<EntryInfo> &window, size_t first) {
  size_t end = first;
  while (end < window.size() && window[end].isDirectory()) ++end;
  if (!destination_ || end - first < kFoldersMadeTogether || !pipeline_->idle()) return end;
  std::vector<std::vector<std::string>> paths;
  for (size_t i = first; i < end; ++i) {
    if (!selection_.selects(window[i].name)) continue;
    try {
      if (std::optional<EntryPath> path = planner_->pathOf(window[i]))
        paths.push_back(std::move(path->components));
    } catch (const EngineError &) {
      // Refused: its own turn says why.
    }
  }
  destination_->prepareFolders(paths,
                               [this](size_t count, const std::function<void(size_t)> &task) {
                                 pipeline_->runTogether(count, task);
                               });
  return end;
}

bool Extraction::handle(const EntryInfo &entry) {
  // A full disk, on this thread or on a worker, ends the call: no later
  // entry is tried.
  if (progress_.stopped()) return false;
  if (!selection_.selects(entry.name)) return true;
  if (callbacks_.service && callbacks_.service(entry.name.c_str(), entry.size) != 0) {
    progress_.cancel();
    return false;
  }
  if (options_.ListOnly) {
    listEntry(callbacks_, entry);
    return true;
  }
  currentEntry_ = &entry.name;
  bool counted = false;
  try {
    counted = extractEntry(entry);
  } catch (const EngineError &e) {
    pipeline_->submitOutcome(entryFailed(e, entry));
  }
  if (!counted) progress_.skip(entry.size);
  return true;
}

bool Extraction::extractEntry(const EntryInfo &entry) {
  std::optional<EntryPath> path = planner_->pathOf(entry);
  if (!path) return false;
  for (const std::string &note : path->notes) report_.say(note, false);
  if (options_.TestOnly) {
    if (entry.isDirectory()) return false;
    if (!entry.encrypted()) {
      submit(writer_->test(entry, path->display), entry);
      return true;
    }
    pipeline_->finish();
    WrittenHere tested = writer_->writeEncrypted(entry, nullptr, path->display);
    pipeline_->submitOutcome(std::move(tested.outcome));
    return tested.bytesCounted;
  }
  const Claim claim = planner_->claim(entry, *path, !pipeline_->idle());
  if (claim.waitForFilesInFlight) pipeline_->finish();
  // Jobs in flight hold their folders open: once those use up the share of
  // descriptors, they finish before another folder is opened.
  if (destination_->crowded()) pipeline_->finish();
  if (entry.isDirectory()) {
    pipeline_->submitOutcome(writer_->makeFolder(entry, path->components, path->display));
    planner_->folderMade(*path);
    return false;
  }
  return writeTarget(entry, *path, claim);
}

bool Extraction::writeTarget(const EntryInfo &entry, EntryPath &path, const Claim &claim) {
  Folder folder = destination_->openFolder(path.components, path.components.size() - 1);
  std::variant<Target, EntryOutcome> planned = planner_->target(
      entry, path, std::move(folder), claim.madeBefore,
      callbacks_.replace ? ReplaceQuestion([this](const std::string &d) { return askReplace(d); })
                         : ReplaceQuestion());
  if (EntryOutcome *refused = std::get_if<EntryOutcome>(&planned)) {
    pipeline_->submitOutcome(std::move(*refused));
    return false;
  }
  const Target &target = std::get<Target>(planned);
  if (entry.isSymlink()) {
    path.components.pop_back();
    WrittenHere linked = writer_->writeLink(entry, target, path.components);
    pipeline_->submitOutcome(std::move(linked.outcome));
    return linked.bytesCounted;
  }
  if (entry.encrypted()) {
    // The password prompt is a callback, so this entry is decoded on the
    // calling thread, after every entry before it.
    pipeline_->finish();
    WrittenHere written = writer_->writeEncrypted(entry, &target, path.display);
    pipeline_->submitOutcome(std::move(written.outcome));
    return written.bytesCounted;
  }
  submit(writer_->writeFile(entry, target), entry);
  if (target.lookFirst && target.lookFirst->askLater) questionsBefore_ = pipeline_->submitted();
  return true;
}

void Extraction::submit(EntryJob job, const EntryInfo &entry) {
  pipeline_->submit(std::move(job.run), job.cost, entry.name, job.lane);
}

bool Extraction::askReplace(const std::string &display) {
  // Questions come in the entries' order: jobs that may bring one back are
  // finished, and their questions asked, first.
  pipeline_->finishBefore(questionsBefore_);
  pipeline_->reportReady();
  return callbacks_.replace(display.c_str()) == UZ_REPLACE_YES;
}

void Extraction::reportOutcome(const EntryOutcome &outcome) {
  // Called while the pipeline reports, so the question goes straight to the
  // callback: the outcomes before this one are reported already.
  if (outcome.replaceAppeared) {
    planner_->questionCameBack();
    if (callbacks_.replace && callbacks_.replace(outcome.appearedFile.c_str()) == UZ_REPLACE_YES)
      return report_.report(outcome.replaceAppeared());
    progress_.skip(outcome.uncountedBytes);
  }
  report_.report(outcome);
}

// Waits for the work in flight, then tidies the destination and sets the
// folders' modes and times.
int32_t Extraction::finish() {
  pipeline_->finish();
  oldFiles_.reset();
  const bool cancelled = progress_.cancelled();
  if (destination_) {
    // Folders made only for entries that were not written go again.
    if (cancelled || report_.worst() != UZ_OK) destination_->removeEmptyMadeFolders();
    for (const EntryOutcome &failure : folders_.settle(*destination_)) report_.report(failure);
  }
  if (cancelled) {
    report_.say("extraction cancelled", true);
    return UZ_CANCELLED;
  }
  if (callbacks_.sound) callbacks_.sound();
  const int32_t worst = report_.worst();
  if (progress_.stopped()) {
    // The caller learns that the call stopped short from this one report,
    // which takes the place of a recovered archive's.
    report_.say(std::string("extraction stopped: ") + UZ_REASON_DISK_FULL, true);
    if (extension_.EntryResult)
      extension_.EntryResult(extension_.Context, nullptr, UZ_WRITE_ERROR, UZ_REASON_DISK_FULL);
    return worseResult(worst, UZ_WRITE_ERROR);
  }
  if (!recovery_) return worst;
  // A damaged archive that gave back entries says so once they are known;
  // one that gave back nothing failed as a whole, for the reason its
  // directory was unusable.
  const bool archiveFailed = UZ_ARCHIVE_FAILED(worst);
  if (archiveFailed || options_.ListOnly || report_.succeeded() > 0) {
    report_.say(recoveryLine(), true);
    return reportArchive(archiveFailed ? worst : UZ_DAMAGED_ARCHIVE, recoveryLine());
  }
  const size_t found = recovery_->entries;
  const std::string reason =
      recovery_->damage + (found == 1
                               ? "; the one entry found in its local headers could not be extracted"
                               : "; none of the " + std::to_string(found) +
                                     " entries found in its local headers could be extracted");
  report_.say(reason, true);
  return reportArchive(UZ_BAD_ARCHIVE, reason);
}

int32_t Extraction::reportArchive(int32_t result, const std::string &reason) const {
  if (extension_.EntryResult)
    extension_.EntryResult(extension_.Context, nullptr, result, reason.c_str());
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
