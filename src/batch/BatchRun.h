// One batch pass off the GUI thread: the archives are listed first (for the batch's size and a
// look at what it would replace), then extracted one after another by the engine, with progress
// and a cancel that the window reads and sets while its event loop keeps running. A full disk
// ends the batch: the archives after it are not started.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "UnZip32.h"
#include "batch/BatchLook.h"

// The engine's entry point with the extension; a test may put a wrapper in its place.
using EngineEntry = int32_t (*)(int32_t, char **, int32_t, char **, LPDCL, LPUSERFUNCTIONS,
                                const UZ_EXTENSION *);

// What became of one archive of the batch.
struct ArchiveOutcome {
  enum class State { Extracted, Failed, Cancelled, NotReached };

  QByteArray nativePath;  // as the system gives it
  QString path;           // as shown
  State state = State::NotReached;
  int32_t result = UZ_OK;
  QString archiveReason;  // why the archive as a whole failed, when it did
  uint64_t entryCount = 0;
  uint64_t extractedEntries = 0;
  uint64_t failedEntries = 0;
  uint64_t skippedEntries = 0;  // existing files kept
  bool diskFull = false;        // the engine stopped because the destination's disk is full
  std::vector<std::pair<QString, QString>> entryFailures;  // name and reason, the first few
  QStringList interruptedEntries;  // those being written when the batch was cancelled

  static constexpr size_t kListedEntryFailures = 20;
};

// What the progress window shows.
struct BatchStatus {
  bool listing = true;  // still reading the archives' directories
  int archiveIndex = 0;
  QString archivePath;
  QString entryName;
  uint64_t bytesDone = 0;
  uint64_t bytesTotal = 0;
};

// What became of the batch, archive by archive in the batch's order, and where it stopped.
struct BatchResult {
  std::vector<ArchiveOutcome> archives;
  int cancelledAt = -1;          // the archive the cancel came in, or -1
  int diskFullAt = -1;           // the archive whose extraction found the disk full, or -1
  bool cancelRequested = false;  // a cancel was asked for, also one between archives
};

class BatchRun {
 public:
  // archives and destination: the paths as the system gives them. engine: the entry every call
  // of the batch goes to.
  BatchRun(const QList<QByteArray> &archives, QByteArray destination, EngineEntry engine);

  // Reads the archives' directories for the batch's size and returns the look at what
  // extracting them would do to the destination; runs on the worker thread.
  BatchPreview listArchives();
  // Extracts the archives in turn until the last, a cancel or a full disk, each with one engine
  // call given these records, their two paths set to the archive and the destination; runs on
  // the worker thread.
  void extractArchives(DCL options, USERFUNCTIONS callbacks);

  int archiveCount() const { return static_cast<int>(outcomes_.size()); }

  // From any thread.
  void cancel() { cancelRequested_.store(true); }
  bool cancelRequested() const { return cancelRequested_.load(); }
  BatchStatus status() const;

  // While neither step runs: what has become of the archives so far.
  BatchResult result() const;

 private:
  static int32_t OnProgress(void *context, uint64_t done, uint64_t total, const char *entryName);
  static void OnEntryResult(void *context, const char *entryName, int32_t result,
                            const char *reason);
  static void OnListedEntry(uint64_t size, uint64_t compressedSize, uint32_t ratio, uint32_t month,
                            uint32_t day, uint32_t year, uint32_t hour, uint32_t minute, char flag,
                            const char *entryName, const char *methodName, uint32_t crc,
                            char encrypted);
  void extract(size_t index, DCL &options, USERFUNCTIONS &callbacks);

  QByteArray destination_;
  EngineEntry engine_;
  std::atomic<bool> cancelRequested_{false};
  std::vector<ArchiveOutcome> outcomes_;
  std::vector<uint64_t> sizes_;  // each archive's uncompressed bytes, from its directory
  uint64_t doneBefore_ = 0;      // bytes of the archives before the current one
  size_t current_ = 0;           // the archive being extracted
  int cancelledAt_ = -1;
  int diskFullAt_ = -1;
  mutable std::mutex mutex_;
  BatchStatus status_;
};
