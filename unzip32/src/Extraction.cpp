#include "Extraction.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <unordered_set>

#include "ArchiveFile.h"
#include "ArchiveIndex.h"
#include "ArchiveScan.h"
#include "CallProgress.h"
#include "Destination.h"
#include "EngineError.h"
#include "EntryData.h"
#include "EntryName.h"
#include "Options.h"
#include "OutputFile.h"
#include "Patterns.h"
#include "Pipeline.h"
#include "Result.h"

namespace unzip32 {

namespace {

// Bytes of buffers allowed in flight at once, whatever the archive.
constexpr size_t kMemoryBudget = 24u << 20;
constexpr size_t kStreamingCost = 1u << 20;
// A link's target is a short path; anything longer is not a link.
constexpr uint64_t kMaxLinkTarget = 4096;
#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

mode_t currentUmask() {
  // Reading the mask from /proc avoids changing it while other threads run.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

class FileSink final : public ByteSink {
 public:
  explicit FileSink(OutputFile &file) : file_(file) {}
  void reserve(uint64_t size) override { file_.reserve(size); }
  void write(const uint8_t *data, size_t length) override { file_.write(data, length); }

 private:
  OutputFile &file_;
};

class VectorSink final : public ByteSink {
 public:
  explicit VectorSink(std::vector<uint8_t> &bytes) : bytes_(bytes) {}
  void write(const uint8_t *data, size_t length) override {
    bytes_.insert(bytes_.end(), data, data + length);
  }

 private:
  std::vector<uint8_t> &bytes_;
};

constexpr const char *kNeedsPassword =
    "the entry is encrypted and needs a password; none was given";
constexpr const char *kInterrupted = "the extraction was cancelled while it was written";

class StringSink final : public ByteSink {
 public:
  void write(const uint8_t *data, size_t length) override {
    text.append(reinterpret_cast<const char *>(data), length);
  }
  std::string text;
};

// Sums of sizes saturate: sizes that lie must not wrap around to small ones.
uint64_t saturatingAdd(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::string joinPath(const std::vector<std::string> &components, size_t count) {
  std::string path;
  for (size_t i = 0; i < count; ++i) {
    if (i) path += '/';
    path += components[i];
  }
  return path;
}

// Entries whose data ranges overlap share bytes: one stretch of compressed
// data would be written many times over (a "zip bomb").
std::vector<bool> findOverlaps(const std::vector<EntryInfo> &entries) {
  std::vector<size_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return entries[a].localHeaderOffset < entries[b].localHeaderOffset;
  });
  std::vector<bool> overlaps(entries.size(), false);
  uint64_t reach = 0;  // the furthest end of the data seen so far
  size_t reacher = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    const EntryInfo &e = entries[order[k]];
    if (k > 0 && e.localHeaderOffset < reach) {
      overlaps[order[k]] = true;
      overlaps[reacher] = true;
    }
    // The local header is at least 30 bytes, the data follows it.
    uint64_t end = e.localHeaderOffset + 30 + e.compressedSize;
    if (end < e.localHeaderOffset) end = UINT64_MAX;
    if (k == 0 || end > reach) {
      reach = end;
      reacher = order[k];
    }
  }
  return overlaps;
}

// Where one entry goes.
struct Target {
  Folder folder;
  std::string finalName;
  std::string display;     // its path below the destination
  bool replacing = false;  // a file of that name is there already
  // A file of that name that appears while the entry is written may be
  // replaced: only when the options replace without asking.
  bool mayReplace = false;
};

class Extraction {
 public:
  explicit Extraction(const ExtractionRequest &request)
      : options_(request.options),
        callbacks_(*request.callbacks),
        extension_(request.extension),
        selection_(request.include, request.exclude),
        progress_(extension_.Progress, extension_.Context) {}

  int32_t run();

 private:
  bool writing() const { return !options_.ListOnly && !options_.TestOnly; }
  void say(const std::string &line, bool problem);
  void report(const EntryOutcome &outcome);
  EntryOutcome fail(int32_t result, const EntryInfo &entry, const std::string &reason) {
    if (result == UZ_CANCELLED) return {result, "", false, entry.name, kInterrupted};
    return {result, entry.name + ": " + reason, true, entry.name, reason};
  }
  static EntryOutcome done(const EntryInfo &entry, std::string line) {
    return {UZ_OK, std::move(line), false, entry.name};
  }
  void submitJob(Pipeline::Job job, size_t cost, const EntryInfo &entry,
                 const void *lane = nullptr) {
    entryCounted_ = true;
    pipeline_->submit(std::move(job), cost, entry.name, lane);
  }
  uint64_t selectedSize() const;
  // False when the service callback cancelled.
  bool handle(const EntryInfo &entry);
  void list(const EntryInfo &entry);
  void extractEntry(const EntryInfo &entry);
  // `path` is the components joined; `madeBefore` says this call made or
  // is making something there.
  void settleConflicts(const std::vector<std::string> &components, const std::string &path,
                       bool madeBefore);
  void extractFile(const EntryInfo &entry, const Target &target);
  void extractLink(const EntryInfo &entry, const Target &target,
                   const std::vector<std::string> &linkFolder);
  // Without a target the entry is only tested.
  void extractEncrypted(const EntryInfo &entry, const Target *target, const std::string &display);
  // Sets target.replacing when an existing file is to be replaced.
  // `madeBefore` says this call made or is making something at its path.
  std::optional<EntryOutcome> replacementRefused(const EntryInfo &entry, Target &target,
                                                 bool madeBefore);
  mode_t fileMode(const EntryInfo &entry) const;
  std::string archiveStem() const;
  std::optional<FileTime> fileTime(const EntryInfo &entry) const;
  void settleFolders();
  void fillSummary();
  std::string recoveryLine() const;

  DCL options_;
  USERFUNCTIONS &callbacks_;
  UZ_EXTENSION extension_;
  EntrySelection selection_;
  CallProgress progress_;
  // The entry the calling thread works on, or last handed on; progress names
  // it when no job is in flight.
  const std::string *currentEntry_ = nullptr;
  bool entryCounted_ = false;  // its bytes are counted as they are decoded
  int32_t worst_ = UZ_OK;
  mode_t umask_ = 022;
  std::unique_ptr<ArchiveFile> file_;
  ArchiveIndex index_;
  std::optional<Recovery> recovery_;  // set when the index was recovered
  std::vector<bool> overlaps_;
  std::unique_ptr<Destination> destination_;
  std::unique_ptr<Pipeline> pipeline_;
  // Hashes of the paths of files and links this call made or is making, and
  // of the folders its folder entries made. A hash that collides only costs a
  // wait for the pipeline or a look at the disk.
  std::unordered_set<size_t> madeFiles_;
  std::unordered_set<size_t> madeFolders_;
  std::string checkedFolder_;  // see settleConflicts
  struct FolderEntry {
    std::vector<std::string> components;
    const EntryInfo *entry;
  };
  std::vector<FolderEntry> folders_;
};

void Extraction::say(const std::string &line, bool problem) {
  if (!callbacks_.print || line.empty()) return;
  if (options_.Quiet == 2 || (options_.Quiet == 1 && !problem)) return;
  std::string text = line + "\n";
  callbacks_.print(text.data(), static_cast<uint32_t>(text.size()));
}

void Extraction::report(const EntryOutcome &outcome) {
  // A cancel is the call's result, not an entry's.
  if (outcome.result != UZ_CANCELLED) worst_ = worseResult(worst_, outcome.result);
  say(outcome.line, outcome.problem);
  if (extension_.EntryResult && !outcome.entry.empty())
    extension_.EntryResult(extension_.Context, outcome.entry.c_str(), outcome.result,
                           outcome.reason.empty() ? nullptr : outcome.reason.c_str());
}

uint64_t Extraction::selectedSize() const {
  uint64_t total = 0;
  for (const EntryInfo &e : index_.entries)
    if (selection_.selects(e.name)) total = saturatingAdd(total, e.size);
  return total;
}

void Extraction::fillSummary() {
  uint64_t size = 0, compressed = 0;
  for (const EntryInfo &e : index_.entries) {
    size = saturatingAdd(size, e.size);
    compressed = saturatingAdd(compressed, e.compressedSize);
  }
  callbacks_.EntryCount = index_.entries.size();
  callbacks_.TotalSize = size;
  callbacks_.TotalCompressedSize = compressed;
  callbacks_.CompressionFactor =
      size == 0 || compressed >= size ? 0 : static_cast<uint32_t>(1000 - compressed * 1000 / size);
  callbacks_.CommentLength = index_.commentLength;
}

int32_t Extraction::run() {
  callbacks_.EntryCount = callbacks_.TotalSize = callbacks_.TotalCompressedSize = 0;
  callbacks_.CompressionFactor = callbacks_.CommentLength = 0;
  umask_ = currentUmask();
  file_ = std::make_unique<ArchiveFile>(options_.ArchivePath);
  OpenedIndex opened = openArchiveIndex(*file_);
  index_ = std::move(opened.index);
  recovery_ = std::move(opened.recovery);
  if (recovery_) say(recoveryLine(), true);
  fillSummary();
  const unsigned workers = workerCount(options_);
  if (writing()) destination_ = std::make_unique<Destination>(options_.ExtractDir, workers);
  overlaps_ = findOverlaps(index_.entries);
  madeFiles_.reserve(index_.entries.size());
  progress_.setTotal(selectedSize());
  pipeline_ = std::make_unique<Pipeline>(
      workers, kMemoryBudget, [this](const EntryOutcome &o) { report(o); }, progress_);
  progress_.setEntryNameSource([this] {
    std::string name = pipeline_->oldestInFlight();
    if (name.empty() && currentEntry_) name = *currentEntry_;
    return name;
  });
  for (const EntryInfo &entry : index_.entries) {
    if (!handle(entry) || !progress_.poll()) break;
    pipeline_->reportReady();
  }
  pipeline_->finish();
  const bool cancelled = progress_.cancelled();
  if (destination_) {
    // Folders made only for entries that were not written go again.
    if (cancelled || worst_ != UZ_OK) destination_->removeEmptyMadeFolders();
    settleFolders();
  }
  if (cancelled) {
    say("extraction cancelled", true);
    return UZ_CANCELLED;
  }
  if (callbacks_.sound) callbacks_.sound();
  if (!recovery_) return worst_;
  // A damaged archive says so, unless the call failed as a whole.
  const int32_t result = worst_ > UZ_WRITE_ERROR ? worst_ : UZ_DAMAGED_ARCHIVE;
  if (extension_.EntryResult)
    extension_.EntryResult(extension_.Context, nullptr, result, recoveryLine().c_str());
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

bool Extraction::handle(const EntryInfo &entry) {
  if (!selection_.selects(entry.name)) return true;
  if (callbacks_.service && callbacks_.service(entry.name.c_str(), entry.size) != 0) {
    progress_.cancel();
    return false;
  }
  if (options_.ListOnly) {
    list(entry);
    return true;
  }
  currentEntry_ = &entry.name;
  entryCounted_ = false;
  try {
    extractEntry(entry);
  } catch (const EngineError &e) {
    pipeline_->submitOutcome(fail(e.result(), entry, e.what()));
  }
  if (!entryCounted_) progress_.skip(entry.size);
  return true;
}

void Extraction::list(const EntryInfo &entry) {
  if (!callbacks_.message) return;
  time_t t = static_cast<time_t>(entry.modified.seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  uint32_t ratio = entry.size == 0 || entry.compressedSize >= entry.size
                       ? 0
                       : static_cast<uint32_t>(1000 - entry.compressedSize * 1000 / entry.size);
  char flag = entry.isDirectory() ? 'd' : entry.isSymlink() ? 'l' : '-';
  callbacks_.message(entry.size, entry.compressedSize, ratio, static_cast<uint32_t>(tm.tm_mon + 1),
                     static_cast<uint32_t>(tm.tm_mday), static_cast<uint32_t>(tm.tm_year + 1900),
                     static_cast<uint32_t>(tm.tm_hour), static_cast<uint32_t>(tm.tm_min), flag,
                     entry.name.c_str(), methodName(entry.method), entry.crc,
                     static_cast<char>(entry.encrypted() ? 1 : 0));
}

void Extraction::extractEntry(const EntryInfo &entry) {
  if (overlaps_[entry.index])
    throw EngineError(UZ_UNSAFE_ENTRY, "its data overlaps another entry's data");
  if (entry.isSpecialFile() && !entry.isFifo())
    throw EngineError(UZ_UNSAFE_ENTRY, "devices and sockets are never created");
  if (entry.strongEncryption())
    throw EngineError(UZ_UNSUPPORTED_METHOD, "PKWARE strong encryption is not supported");
  SafeName safe = sanitizeEntryName(entry.name, kWindows);
  if (!safe.refusal.empty()) throw EngineError(UZ_UNSAFE_ENTRY, safe.refusal);
  if (!entry.encrypted() && !entry.isDirectory() && !isMethodSupported(entry.method))
    throw EngineError(UZ_UNSUPPORTED_METHOD, std::string("compression method ") +
                                                 std::to_string(entry.method) + " (" +
                                                 methodName(entry.method) + ") is not supported");
  if (options_.JunkFolders && !safe.components.empty()) {
    if (entry.isDirectory()) return;
    safe.components.erase(safe.components.begin(), safe.components.end() - 1);
  }
  if (safe.components.empty()) {
    if (entry.isDirectory()) return;  // the destination itself
    // A file without a name is named after its archive, as single-file
    // compressors do.
    safe.components.push_back(archiveStem());
    safe.mapping = "the entry has no name";
  }
  std::string display = joinPath(safe.components, safe.components.size());
  if (!safe.mapping.empty())
    say(entry.name + ": " + safe.mapping + ", written as " + display, false);
  // Devices, FIFOs and sockets are never made. A FIFO entry is how `zip`
  // records data it read from a pipe, so its bytes land in a regular file.
  if (entry.isFifo()) say(display + ": a FIFO entry, written as a regular file", false);

  if (options_.TestOnly) {
    if (entry.isDirectory()) return;
    if (entry.encrypted()) return extractEncrypted(entry, nullptr, display);
    submitJob(
        [this, &entry, display]() -> EntryOutcome {
          NullSink sink;
          decodeEntry(*file_, index_.centralDirectoryStart, entry, sink, &progress_);
          return {UZ_OK, "    testing: " + display + "  OK", false};
        },
        kStreamingCost, entry);
    return;
  }

  size_t pathHash = std::hash<std::string>{}(display);
  // Files and links register their path before anything can refuse them: a
  // path registered for nothing only costs a later entry a look at the disk.
  bool madeBefore =
      entry.isDirectory() ? madeFiles_.count(pathHash) != 0 : !madeFiles_.insert(pathHash).second;
  settleConflicts(safe.components, display, madeBefore);
  // Jobs in flight hold their folders open: once those use up the share of
  // descriptors, they finish before another folder is opened.
  if (destination_->crowded()) pipeline_->finish();
  if (entry.isDirectory()) {
    destination_->openFolder(safe.components, safe.components.size());
    destination_->keep(safe.components);
    madeFolders_.insert(pathHash);
    folders_.push_back({safe.components, &entry});
    pipeline_->submitOutcome(done(entry, "   creating: " + display + "/"));
    return;
  }
  size_t depth = safe.components.size() - 1;
  Target target{destination_->openFolder(safe.components, depth), safe.components.back(), display};
  target.mayReplace = options_.OverwriteMode == UZ_OVERWRITE_ALWAYS && !options_.OnlyNewer;
  if (auto refused =
          replacementRefused(entry, target, madeBefore || madeFolders_.count(pathHash))) {
    pipeline_->submitOutcome(*refused);
    return;
  }
  if (entry.isSymlink()) {
    safe.components.pop_back();
    return extractLink(entry, target, safe.components);
  }
  if (entry.encrypted()) return extractEncrypted(entry, &target, display);
  extractFile(entry, target);
}

// A file still in flight under a name this entry needs as a file or folder
// must land first, so the outcome never depends on thread timing.
void Extraction::settleConflicts(const std::vector<std::string> &components,
                                 const std::string &path, bool madeBefore) {
  // Files made since the folder's levels were last checked lie inside other
  // folders, so an entry in the same folder as the one before needs no check.
  size_t folderLength = path.size() - components.back().size();
  bool sameFolder =
      folderLength == checkedFolder_.size() && path.compare(0, folderLength, checkedFolder_) == 0;
  checkedFolder_.assign(path, 0, folderLength);
  if (pipeline_->idle()) return;
  if (madeBefore) {
    pipeline_->finish();
    return;
  }
  if (sameFolder) return;
  size_t length = 0;
  for (size_t level = 0; level + 1 < components.size(); ++level) {
    length += components[level].size();
    if (madeFiles_.count(std::hash<std::string_view>{}(std::string_view(path).substr(0, length)))) {
      pipeline_->finish();
      return;
    }
    ++length;  // the slash
  }
}

std::optional<EntryOutcome> Extraction::replacementRefused(const EntryInfo &entry, Target &target,
                                                           bool madeBefore) {
  const std::string &display = target.display;
  // A folder made by this call holds only what this call made.
  if (target.folder->madeNow() && !madeBefore) return std::nullopt;
  struct stat existing {};
  switch (nodeKind(target.folder, target.finalName, &existing)) {
    case NodeKind::Missing:
      return std::nullopt;
    case NodeKind::Link:
      return fail(UZ_UNSAFE_ENTRY, entry,
                  "'" + display + "' is a link; it is not written through or replaced");
    case NodeKind::Directory:
      return fail(UZ_WRITE_ERROR, entry,
                  "a folder of the same name is in the way: '" + display + "' was not written");
    case NodeKind::Other:
      return fail(
          UZ_WRITE_ERROR, entry,
          "a special file of the same name is in the way: '" + display + "' was not written");
    case NodeKind::RegularFile:
      break;
  }
  if (options_.OnlyNewer && existing.st_mtime >= entry.modified.seconds)
    return done(entry, "   skipping: " + display + " (the existing file is not older)");
  bool replace = true;
  if (options_.OverwriteMode == UZ_OVERWRITE_NEVER) {
    replace = false;
  } else if (options_.OverwriteMode == UZ_OVERWRITE_ASK && callbacks_.replace) {
    pipeline_->reportReady();
    replace = callbacks_.replace(display.c_str()) == UZ_REPLACE_YES;
  }
  if (replace) {
    target.replacing = true;
    return std::nullopt;
  }
  return EntryOutcome{UZ_SKIPPED, "   skipping: " + display + " (the existing file was kept)", true,
                      entry.name, "the existing file was kept"};
}

mode_t Extraction::fileMode(const EntryInfo &entry) const {
  uint32_t stored = entry.unixMode();
  if (options_.RestorePermissions && stored != 0)
    return static_cast<mode_t>((stored & 0777) | 0600);
  return static_cast<mode_t>(0666 & ~umask_);
}

std::string Extraction::archiveStem() const {
  std::string name = options_.ArchivePath;
  if (size_t slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  if (size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return name.empty() || name == "." || name == ".." ? "unnamed" : name;
}

std::optional<FileTime> Extraction::fileTime(const EntryInfo &entry) const {
  if (options_.KeepFileTimes) return std::nullopt;
  return entry.modified;
}

void Extraction::extractFile(const EntryInfo &entry, const Target &target) {
  bool whole = fitsInMemory(entry);
  // A large dictionary is charged in full, so fewer entries are in flight
  // beside it; one beyond the whole budget runs alone.
  size_t cost = (whole ? static_cast<size_t>(entry.compressedSize + entry.size) : kStreamingCost) +
                static_cast<size_t>(decoderMemory(*file_, index_.centralDirectoryStart, entry));
  mode_t mode = fileMode(entry);
  std::optional<FileTime> time = fileTime(entry);
  const void *lane = target.folder.get();
  if (whole) {
    // The entry is decoded and checked in memory before its file is made,
    // so a damaged entry costs no file at all.
    submitJob(
        [this, &entry, target, mode, time]() -> EntryOutcome {
          std::vector<uint8_t> bytes;
          bytes.reserve(entry.size);
          VectorSink sink(bytes);
          decodeEntry(*file_, index_.centralDirectoryStart, entry, sink, &progress_);
          if (progress_.cancelled()) throw EngineError(UZ_CANCELLED, "cancelled");
          OutputFile out(target.folder, target.finalName, mode, umask_, target.replacing,
                         target.mayReplace);
          out.write(bytes.data(), bytes.size());
          out.commit(time);
          return {UZ_OK, "  extracted: " + target.display, false};
        },
        cost, entry, lane);
    return;
  }
  submitJob(
      [this, &entry, target, mode, time]() -> EntryOutcome {
        OutputFile out(target.folder, target.finalName, mode, umask_, target.replacing,
                       target.mayReplace);
        FileSink sink(out);
        decodeEntry(*file_, index_.centralDirectoryStart, entry, sink, &progress_);
        out.commit(time);
        return {UZ_OK, "  extracted: " + target.display, false};
      },
      cost, entry, lane);
}

void Extraction::extractLink(const EntryInfo &entry, const Target &target,
                             const std::vector<std::string> &linkFolder) {
  if (kWindows) throw EngineError(UZ_UNSAFE_ENTRY, "links are not created on this system");
  if (entry.encrypted())
    throw EngineError(UZ_UNSUPPORTED_METHOD, "encrypted links are not supported");
  if (entry.size > kMaxLinkTarget || entry.compressedSize > kMaxLinkTarget * 64)
    throw EngineError(UZ_UNSAFE_ENTRY, "the link target is too long");
  StringSink link;
  entryCounted_ = true;
  decodeEntry(*file_, index_.centralDirectoryStart, entry, link, &progress_);
  std::string refusal =
      refuseLinkTarget(linkFolder, link.text, [this](const std::vector<std::string> &path) {
        return destination_->isFolder(path, path.size());
      });
  if (!refusal.empty()) throw EngineError(UZ_UNSAFE_ENTRY, refusal);
  createLink(target.folder, target.finalName, link.text);
  pipeline_->submitOutcome(done(entry, "    linking: " + target.display + " -> " + link.text));
}

void Extraction::extractEncrypted(const EntryInfo &entry, const Target *target,
                                  const std::string &display) {
  // The password prompt is a callback, so this entry is decoded on the
  // calling thread, after every entry before it.
  pipeline_->finish();
  if (progress_.cancelled()) throw EngineError(UZ_CANCELLED, "cancelled");
  if (!callbacks_.password) throw EngineError(UZ_PASSWORD, kNeedsPassword);
  std::string prompt = "Enter password for " + display;
  for (int attempt = 0; attempt < UZ_PASSWORD_TRIES; ++attempt) {
    char password[256] = {};
    int32_t answer =
        callbacks_.password(password, sizeof password, prompt.c_str(), entry.name.c_str());
    password[sizeof password - 1] = '\0';
    if (answer != UZ_PASSWORD_ENTERED) throw EngineError(UZ_PASSWORD, kNeedsPassword);
    bool right = false;
    std::optional<OutputFile> out;
    if (target)
      out.emplace(target->folder, target->finalName, fileMode(entry), umask_, target->replacing,
                  target->mayReplace);
    entryCounted_ = true;
    if (out) {
      FileSink sink(*out);
      right = decodeEncryptedEntry(*file_, index_.centralDirectoryStart, entry, password, sink,
                                   &progress_);
      if (right) out->commit(fileTime(entry));
    } else {
      NullSink nothing;
      right = decodeEncryptedEntry(*file_, index_.centralDirectoryStart, entry, password, nothing,
                                   &progress_);
    }
    std::memset(password, 0, sizeof password);
    if (right) {
      report(done(entry, (target ? "  extracted: " : "    testing: ") + display));
      return;
    }
    prompt = "Wrong password; enter password for " + display;
  }
  throw EngineError(UZ_PASSWORD, "wrong password");
}

void Extraction::settleFolders() {
  // Folder times and modes are set last: writing files into a folder
  // changes its time, and a read-only mode would stop those writes.
  for (const FolderEntry &f : folders_) {
    try {
      Folder folder = destination_->openFolder(f.components, f.components.size());
      const std::string display = joinPath(f.components, f.components.size());
      if (options_.RestorePermissions && f.entry->unixMode() != 0 &&
          ::fchmod(folder->fd(), static_cast<mode_t>((f.entry->unixMode() & 0777) | 0700)) != 0)
        throw EngineError(UZ_WRITE_ERROR,
                          "cannot set the mode of folder '" + display + "': " + strerror(errno));
      if (std::optional<FileTime> time = fileTime(*f.entry)) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(time->seconds);
        times[1].tv_nsec = static_cast<long>(time->nanoseconds);
        if (::futimens(folder->fd(), times) != 0)
          throw EngineError(UZ_WRITE_ERROR,
                            "cannot set the time of folder '" + display + "': " + strerror(errno));
      }
    } catch (const EngineError &e) {
      report(fail(e.result(), *f.entry, e.what()));
    }
  }
}

}  // namespace

int32_t extractArchive(const ExtractionRequest &request) {
  Extraction extraction(request);
  return extraction.run();
}

}  // namespace unzip32
