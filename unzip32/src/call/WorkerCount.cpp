#include "call/WorkerCount.h"

#include <algorithm>
#include <thread>

namespace unzip32 {

namespace {
// The most workers a call starts on its own, however many cores there are.
constexpr unsigned kMaxAutomaticWorkers = 8;
}  // namespace

unsigned workerCount(const DCL &o) {
  if (o.Threads == 1) return 0;
  if (o.Threads > 1) return static_cast<unsigned>(o.Threads);
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 0 : std::min(cores, kMaxAutomaticWorkers);
}

}  // namespace unzip32
