#include "BatchRun.h"

#include <QFile>
#include <exception>

BatchRun::BatchRun(QStringList batch, EngineEntry engine, UnzipArchive unzipArchive)
    : batch_(std::move(batch)), engine_(engine), unzipArchive_(std::move(unzipArchive)) {
  outcomes_.resize(static_cast<size_t>(batch_.size()));
  sizes_.resize(outcomes_.size());
  for (size_t i = 0; i < outcomes_.size(); ++i) outcomes_[i].path = batch_[static_cast<int>(i)];
}

BatchStatus BatchRun::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void BatchRun::run() {
  listArchives();
  for (size_t i = 0; i < outcomes_.size(); ++i) {
    if (cancelRequested()) break;
    extract(i);
    doneBefore_ += sizes_[i];
  }
}

void BatchRun::listArchives() {
  // Only the directories are read: entry counts and sizes, for the batch's total. An archive
  // that cannot be listed counts as empty here; its extraction says what is wrong with it.
  uint64_t total = 0;
  for (size_t i = 0; i < outcomes_.size() && !cancelRequested(); ++i) {
    {
      std::lock_guard lock(mutex_);
      status_.archiveIndex = static_cast<int>(i);
      status_.archivePath = outcomes_[i].path;
    }
    QByteArray path = QFile::encodeName(outcomes_[i].path);
    DCL options{};
    options.ListOnly = 1;
    options.ArchivePath = path.data();
    USERFUNCTIONS listing{};
    if (engine_(0, nullptr, 0, nullptr, &options, &listing, nullptr) == UZ_OK) {
      outcomes_[i].entryCount = listing.EntryCount;
      sizes_[i] = listing.TotalSize;
      total += listing.TotalSize;
    }
  }
  std::lock_guard lock(mutex_);
  status_.listing = false;
  status_.bytesTotal = total;
}

void BatchRun::extract(size_t index) {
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
  // A fault in the call sends the archive to the failure list; the batch goes on.
  try {
    outcome.result = unzipArchive_(outcome.path, &extension);
  } catch (const std::exception &fault) {
    outcome.result = -1;
    outcome.archiveReason = QString::fromLocal8Bit(fault.what());
  } catch (...) {
    outcome.result = -1;
    outcome.archiveReason = QStringLiteral("an unknown fault occurred");
  }
  if (outcome.result == UZ_OK) {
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
    outcome.archiveReason = why;
    return;
  }
  const QString name = QString::fromUtf8(entryName);
  if (result == UZ_OK) {
    ++outcome.extractedEntries;
  } else if (result == UZ_CANCELLED) {
    outcome.interruptedEntries << name;
  } else {
    ++outcome.failedEntries;
    if (outcome.entryFailures.size() < ArchiveOutcome::kListedEntryFailures)
      outcome.entryFailures.emplace_back(name, why);
  }
}
