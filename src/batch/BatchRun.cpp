#include "batch/BatchRun.h"

#include <QCoreApplication>
#include <QFile>
#include <cstring>
#include <exception>

#include "batch/BatchLook.h"

namespace {

// The listing's message callback carries no context of its own; the look being filled belongs
// to the thread that lists.
thread_local BatchLook *listingLook = nullptr;

}  // namespace

BatchRun::BatchRun(const QList<QByteArray> &archives, QByteArray destination, EngineEntry engine)
    : destination_(std::move(destination)), engine_(engine) {
  outcomes_.resize(static_cast<size_t>(archives.size()));
  sizes_.resize(outcomes_.size());
  for (size_t i = 0; i < outcomes_.size(); ++i) {
    outcomes_[i].nativePath = archives[static_cast<qsizetype>(i)];
    outcomes_[i].path = QFile::decodeName(outcomes_[i].nativePath);
  }
}

BatchStatus BatchRun::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

BatchResult BatchRun::result() const {
  return {outcomes_, cancelledAt_, diskFullAt_, cancelRequested()};
}

BatchPreview BatchRun::listArchives() {
  // Only the directories are read: entry counts, names and sizes. An archive that cannot be
  // listed counts as empty here; its extraction says what is wrong with it.
  BatchLook look(destination_, archiveCount());
  uint64_t total = 0;
  listingLook = &look;
  for (size_t i = 0; i < outcomes_.size() && !cancelRequested(); ++i) {
    {
      std::lock_guard lock(mutex_);
      status_.archiveIndex = static_cast<int>(i);
      status_.archivePath = outcomes_[i].path;
    }
    DCL options{};
    options.ListOnly = 1;
    options.ArchivePath = outcomes_[i].nativePath.data();
    USERFUNCTIONS listing{};
    listing.message = OnListedEntry;
    look.beginArchive(static_cast<int>(i));
    if (engine_(0, nullptr, 0, nullptr, &options, &listing, nullptr) == UZ_OK) {
      outcomes_[i].entryCount = listing.EntryCount;
      sizes_[i] = listing.TotalSize;
      total += listing.TotalSize;
    }
  }
  listingLook = nullptr;
  {
    std::lock_guard lock(mutex_);
    status_.listing = false;
    status_.bytesTotal = total;
  }
  return look.preview();
}

void BatchRun::OnListedEntry(uint64_t size, uint64_t, uint32_t, uint32_t, uint32_t, uint32_t,
                             uint32_t, uint32_t, char flag, const char *entryName, const char *,
                             uint32_t, char) {
  if (listingLook && entryName) listingLook->addEntry(entryName, size, flag);
}

void BatchRun::extractArchives(DCL options, USERFUNCTIONS callbacks) {
  options.ExtractDir = destination_.data();
  for (size_t i = 0; i < outcomes_.size(); ++i) {
    if (cancelRequested()) break;
    extract(i, options, callbacks);
    if (outcomes_[i].diskFull) {
      // Nothing after it could be written either.
      diskFullAt_ = static_cast<int>(i);
      for (size_t later = i + 1; later < outcomes_.size(); ++later)
        outcomes_[later].diskFull = true;
      break;
    }
    doneBefore_ += sizes_[i];
  }
}

void BatchRun::extract(size_t index, DCL &options, USERFUNCTIONS &callbacks) {
  ArchiveOutcome &outcome = outcomes_[index];
  current_ = index;
  {
    std::lock_guard lock(mutex_);
    status_.archiveIndex = static_cast<int>(index);
    status_.archivePath = outcome.path;
    status_.entryName.clear();
    status_.bytesDone = doneBefore_;
  }
  UZ_EXTENSION extension{sizeof(UZ_EXTENSION), this, OnProgress, OnEntryResult};
  options.ArchivePath = outcome.nativePath.data();
  // A fault in the call sends the archive to the failure list; the batch goes on.
  try {
    outcome.result = engine_(0, nullptr, 0, nullptr, &options, &callbacks, &extension);
  } catch (const std::exception &fault) {
    outcome.result = -1;
    outcome.archiveReason = QString::fromLocal8Bit(fault.what());
  } catch (...) {
    outcome.result = -1;
    outcome.archiveReason = QCoreApplication::translate("BatchRun", "an unknown fault occurred");
  }
  options.ArchivePath = nullptr;
  // Kept files are the user's choice: an archive whose only shortfall is skipped entries counts
  // as extracted.
  if (outcome.result == UZ_OK || (outcome.result == UZ_SKIPPED && outcome.failedEntries == 0)) {
    outcome.state = ArchiveOutcome::State::Extracted;
  } else if (outcome.result == UZ_CANCELLED && cancelRequested()) {
    outcome.state = ArchiveOutcome::State::Cancelled;
    cancelledAt_ = static_cast<int>(index);
  } else {
    outcome.state = ArchiveOutcome::State::Failed;
  }
}

int32_t BatchRun::OnProgress(void *context, uint64_t done, uint64_t, const char *entryName) {
  auto &run = *static_cast<BatchRun *>(context);
  {
    std::lock_guard lock(run.mutex_);
    run.status_.bytesDone = run.doneBefore_ + done;
    run.status_.entryName = QString::fromUtf8(entryName);
  }
  return run.cancelRequested() ? 1 : 0;
}

void BatchRun::OnEntryResult(void *context, const char *entryName, int32_t result,
                             const char *reason) {
  auto &run = *static_cast<BatchRun *>(context);
  ArchiveOutcome &outcome = run.outcomes_[run.current_];
  const QString why = reason ? QString::fromUtf8(reason) : QString();
  if (!entryName) {
    if (result == UZ_WRITE_ERROR && reason && std::strcmp(reason, UZ_REASON_DISK_FULL) == 0)
      outcome.diskFull = true;
    else
      outcome.archiveReason = why;
    return;
  }
  const QString name = QString::fromUtf8(entryName);
  if (result == UZ_OK) {
    ++outcome.extractedEntries;
  } else if (result == UZ_SKIPPED) {
    ++outcome.skippedEntries;
  } else if (result == UZ_CANCELLED) {
    outcome.interruptedEntries << name;
  } else {
    ++outcome.failedEntries;
    if (outcome.entryFailures.size() < ArchiveOutcome::kListedEntryFailures)
      outcome.entryFailures.emplace_back(name, why);
  }
}
