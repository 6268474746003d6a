/*
 * Decoding threads add to one atomic total and leave by exception when a cancel or a stop applies
 * to them; only the thread that built the object turns that total into progress callbacks.
 */
#include "call/CallProgress.h"

#include "common/EngineError.h"

namespace unzip32 {

namespace {
// The entry this thread works on; see CallProgress::Working.
thread_local uint64_t workingOn = UINT64_MAX;
}  // namespace

CallProgress::Working::Working(uint64_t order) : previous_(workingOn) {
  workingOn = order;
}

CallProgress::Working::~Working() {
  workingOn = previous_;
}

CallProgress::CallProgress(ProgressCallbackFn progress, void *context)
    : progress_(progress), context_(context), caller_(std::this_thread::get_id()) {}

void CallProgress::count(uint64_t bytes) {
  done_.fetch_add(bytes, std::memory_order_relaxed);
  // Polling comes before the check so that a cancel answered by the progress function already
  // raises in this same call.
  if (std::this_thread::get_id() == caller_) poll();
  check();
}

void CallProgress::check() const {
  if (cancelled()) throw EngineError(UZ_CANCELLED, "cancelled");
  // The comparison is strict: with a stop at 5, entry 5 goes on and entry 6 raises. With no stop
  // set, even a thread at UINT64_MAX passes.
  if (stopsBefore(workingOn))
    throw EngineError(UZ_WRITE_ERROR, std::string("not written: ") + UZ_REASON_DISK_FULL);
}

void CallProgress::stopAt(uint64_t order) {
  uint64_t current = stopAt_.load(std::memory_order_relaxed);
  // A failed exchange reloads `current`, so the stop only moves down: 7 then 4 leaves 4, and a
  // later 9 changes nothing.
  while (order < current &&
         !stopAt_.compare_exchange_weak(current, order, std::memory_order_relaxed)) {
  }
}

bool CallProgress::poll() {
  if (cancelled()) return false;
  if (!progress_) return true;
  const auto now = std::chrono::steady_clock::now();
  const uint64_t done = done_.load(std::memory_order_relaxed);
  if (reported_ && now - lastReport_ < interval() && done - lastReportedDone_ < kReportBytes)
    return true;
  reported_ = true;
  lastReport_ = now;
  lastReportedDone_ = done;
  const std::string name = entryName_ ? entryName_() : std::string();
  if (progress_(context_, done, total_, name.c_str()) != 0) cancel();
  return !cancelled();
}

}  // namespace unzip32
