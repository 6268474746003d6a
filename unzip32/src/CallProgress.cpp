#include "CallProgress.h"

#include "EngineError.h"

namespace unzip32 {

CallProgress::CallProgress(ProgressCallbackFn progress, void *context)
    : progress_(progress), context_(context), caller_(std::this_thread::get_id()) {}

void CallProgress::count(uint64_t bytes) {
  done_.fetch_add(bytes, std::memory_order_relaxed);
  if (std::this_thread::get_id() == caller_) poll();
  if (cancelled()) throw EngineError(UZ_CANCELLED, "cancelled");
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
