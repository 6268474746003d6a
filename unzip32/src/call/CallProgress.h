// Progress, cancel and the stop on a full disk of one call. Workers count
// the bytes they decode and stop at their next chunk once the call is
// cancelled, or stops before their entry; the caller's progress function
// only ever runs on the calling thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "UnZip32.h"
#include "decode/DecodeProgress.h"

namespace unzip32 {

class CallProgress final : public DecodeProgress {
 public:
  static constexpr uint64_t kReportBytes = UZ_PROGRESS_BYTES;

  // Without a progress function nothing is reported, and only cancel()
  // cancels.
  CallProgress(ProgressCallbackFn progress, void *context);

  void setTotal(uint64_t total) { total_ = total; }
  // Names the entry being written when progress is reported; set by the
  // call once its pipeline exists.
  void setEntryNameSource(std::function<std::string()> source) { entryName_ = std::move(source); }

  // Counts decoded bytes from any thread and checks (see check()) that the
  // entry goes on, so its decoding stops between chunks; on the calling
  // thread it also reports progress when it is due.
  void count(uint64_t bytes) override;
  // Raises UZ_CANCELLED once the call is cancelled, and UZ_WRITE_ERROR once
  // it stops at an entry before the one this thread works on.
  void check() const override;
  // Counts the bytes of an entry that needs no decoding; never raises.
  void skip(uint64_t bytes) override { done_.fetch_add(bytes, std::memory_order_relaxed); }

  // Calling thread only: reports progress when it is due (the first time,
  // then every interval or every kReportBytes decoded, whichever comes
  // first). False once the call is cancelled.
  bool poll();

  void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

  // A full disk stops the call at the entry numbered `order` (the pipeline
  // numbers entries in the order they are handed on): the entries after it
  // are dropped, or stop at their next chunk, while those before it go on;
  // one of them that finds the disk full moves the stop to itself.
  void stopAt(uint64_t order);
  bool stopped() const { return stopAt_.load(std::memory_order_relaxed) != kNoStop; }
  // Whether the call stops at an entry before `order`.
  bool stopsBefore(uint64_t order) const { return stopAt_.load(std::memory_order_relaxed) < order; }
  // While it lives, this thread works on the entry numbered `order`. A
  // thread that works on no numbered entry (the calling thread between
  // jobs) is after every entry, so any stop stops it.
  class Working {
   public:
    explicit Working(uint64_t order);
    ~Working();
    Working(const Working &) = delete;
    Working &operator=(const Working &) = delete;

   private:
    uint64_t previous_;
  };
  static std::chrono::milliseconds interval() {
    return std::chrono::milliseconds(UZ_PROGRESS_INTERVAL_MS);
  }

 private:
  ProgressCallbackFn progress_;
  void *context_;
  std::function<std::string()> entryName_;
  std::thread::id caller_;
  std::atomic<uint64_t> done_{0};
  uint64_t total_ = 0;
  std::atomic<bool> cancelled_{false};
  static constexpr uint64_t kNoStop = UINT64_MAX;
  std::atomic<uint64_t> stopAt_{kNoStop};
  bool reported_ = false;
  std::chrono::steady_clock::time_point lastReport_;
  uint64_t lastReportedDone_ = 0;
};

}  // namespace unzip32
