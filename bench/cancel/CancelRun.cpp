#include "CancelRun.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "UnZip32.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// What the progress function saw; touched on the calling thread only, but
// for the flag.
struct ProgressLog {
  const std::atomic<bool> *cancel = nullptr;
  Clock::time_point last;
  std::optional<Clock::time_point> answeredAt;
  Clock::duration largestGap{};
  std::uint64_t calls = 0;
  std::uint64_t bytesDone = 0;
  std::uint64_t bytesTotal = 0;
};

int32_t onProgress(void *context, uint64_t bytesDone, uint64_t bytesTotal, const char *) {
  auto &log = *static_cast<ProgressLog *>(context);
  const auto now = Clock::now();
  log.largestGap = std::max(log.largestGap, now - log.last);
  log.last = now;
  ++log.calls;
  log.bytesDone = bytesDone;
  log.bytesTotal = bytesTotal;
  const bool stop = log.cancel->load();
  if (stop && !log.answeredAt) log.answeredAt = now;
  return stop ? 1 : 0;
}

double secondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

CancelFigures runCancelled(const std::string &archive, const std::string &dest,
                           std::chrono::duration<double> after) {
  std::string archivePath = archive;  // the options record takes writable strings
  std::string destPath = dest;
  DCL options{};
  options.RestorePermissions = 1;
  options.Threads = 0;
  options.ArchivePath = archivePath.data();
  options.ExtractDir = destPath.data();
  USERFUNCTIONS callbacks{};

  std::atomic<bool> cancel{false};
  ProgressLog log;
  log.cancel = &cancel;
  UZ_EXTENSION extension{sizeof(UZ_EXTENSION), &log, onProgress, nullptr};

  // The canceller sleeps until the cancel is due, unless the call returns
  // first and wakes it.
  std::mutex mutex;
  std::condition_variable wake;
  bool returned = false;
  std::optional<Clock::time_point> requestedAt;

  const auto start = Clock::now();
  log.last = start;
  const auto due = start + std::chrono::duration_cast<Clock::duration>(after);
  std::thread canceller([&] {
    std::unique_lock lock(mutex);
    if (wake.wait_until(lock, due, [&] { return returned; })) return;
    requestedAt = Clock::now();
    cancel.store(true);
  });
  const int32_t result =
      Wiz_SingleEntryUnzipEx(0, nullptr, 0, nullptr, &options, &callbacks, &extension);
  const auto end = Clock::now();
  {
    const std::lock_guard lock(mutex);
    returned = true;
  }
  wake.notify_one();
  canceller.join();

  CancelFigures figures;
  figures.result = result;
  figures.callSeconds = secondsBetween(start, end);
  figures.progressCalls = log.calls;
  figures.largestGapSeconds = std::chrono::duration<double>(log.largestGap).count();
  figures.bytesDone = log.bytesDone;
  figures.bytesTotal = log.bytesTotal;
  if (requestedAt) {
    figures.requested = true;
    figures.latencySeconds = secondsBetween(*requestedAt, end);
  }
  if (requestedAt && log.answeredAt) {
    figures.answered = true;
    figures.seenSeconds = secondsBetween(*requestedAt, *log.answeredAt);
  }
  return figures;
}

}  // namespace bench
