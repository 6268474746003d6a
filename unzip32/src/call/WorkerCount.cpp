#include "call/WorkerCount.h"

#include <algorithm>
#include <thread>

namespace unzip32 {

namespace {
// The most workers a call starts on its own, however many cores there are.
// Creating small files is mostly the kernel's work, and it goes on on every
// core given it (a million tiny files: 4.2-4.8 s with 8 workers, 3.4-3.6 s
// with 14, on 15 cores).
constexpr unsigned kMaxAutomaticWorkers = 16;
// The most threads one entry's decoder takes on its own: past 8, a large
// entry decodes a little faster but holds more (one 2 GB deflate entry:
// 0.72 s and 40 MB on 8, 0.54 s and 67 MB on 15).
constexpr unsigned kMaxAutomaticEntryThreads = 8;
// Workers cost about 0.15 ms a call in handing over jobs and waiting for
// them, which a few small files do not make up: 1,000 archives of 1-4
// files of up to 30 KiB took 0.18-0.19 s on the calling thread alone,
// 0.34-0.36 s with two workers and 0.47-0.50 s with one for each entry.
constexpr size_t kFewEntries = 8;
constexpr uint64_t kFewBytes = 256u << 10;
}  // namespace

unsigned workerCount(const DCL &o) {
  if (o.Threads == 1) return 0;
  if (o.Threads > 1) return static_cast<unsigned>(o.Threads);
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 0 : std::min(cores, kMaxAutomaticWorkers);
}

unsigned workersForArchive(const DCL &o, size_t entries, uint64_t bytes) {
  if (o.Threads == 0 && (entries <= 1 || (entries < kFewEntries && bytes < kFewBytes))) return 0;
  return static_cast<unsigned>(std::min<size_t>(workerCount(o), entries));
}

unsigned entryThreadCount(const DCL &o, unsigned workers) {
  const unsigned threads = std::max(1u, workers);
  return o.Threads == 0 ? std::min(threads, kMaxAutomaticEntryThreads) : threads;
}

}  // namespace unzip32
