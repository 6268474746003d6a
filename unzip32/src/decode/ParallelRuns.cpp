#include "decode/ParallelRuns.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "UnZip32.h"
#include "common/Crc32.h"
#include "common/EngineError.h"

namespace unzip32 {

namespace {

// How often the calling thread counts the helpers' bytes once its own runs
// are done.
constexpr std::chrono::milliseconds kCountEvery{20};

class Runs {
 public:
  Runs(size_t count, const RunJob &job) : job_(job), written_(count) {}

  // Takes runs until none is left or the runs stop. With `sink`, admits
  // every byte written so far, the other threads' too, after each write.
  void work(unsigned worker, CheckedSink *sink) {
    Counter counter(*this, sink);
    for (size_t run = next_.fetch_add(1); run < written_.size(); run = next_.fetch_add(1)) {
      if (stopping()) return;
      written_[run] = job_(run, worker, counter);
    }
  }

  // On a helper thread: works, keeps what stopped it, and says when it is done.
  void help(unsigned worker) {
    try {
      work(worker, nullptr);
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = std::current_exception();
      stop();
    }
    std::lock_guard lock(mutex_);
    --helping_;
    helped_.notify_all();
  }
  void addHelper() {
    std::lock_guard lock(mutex_);
    ++helping_;
  }
  void helperNotStarted() {
    std::lock_guard lock(mutex_);
    --helping_;
  }
  // Counts the helpers' bytes as they come until every helper is done.
  void admitUntilHelped(CheckedSink &sink) {
    std::unique_lock lock(mutex_);
    while (helping_ > 0) {
      helped_.wait_for(lock, kCountEvery);
      lock.unlock();
      sink.admit(takeWritten());
      lock.lock();
    }
  }

  void stop() { stopping_.store(true, std::memory_order_relaxed); }
  bool stopping() const { return stopping_.load(std::memory_order_relaxed); }
  // Only once the helpers are done.
  void raiseError() const {
    if (error_) std::rethrow_exception(error_);
  }
  uint64_t takeWritten() { return bytes_.exchange(0, std::memory_order_relaxed); }
  uint32_t crc() const {
    uint32_t whole = 0;
    for (const RunWritten &run : written_) whole = crc32Combine(whole, run.crc, run.length);
    return whole;
  }

 private:
  class Counter final : public RunCounter {
   public:
    Counter(Runs &runs, CheckedSink *sink) : runs_(runs), sink_(sink) {}
    bool wrote(size_t length) override {
      runs_.bytes_.fetch_add(length, std::memory_order_relaxed);
      if (sink_) sink_->admit(runs_.takeWritten());
      return !runs_.stopping();
    }

   private:
    Runs &runs_;
    CheckedSink *sink_;
  };

  const RunJob &job_;
  std::vector<RunWritten> written_;  // each run's, once it is done
  std::atomic<size_t> next_{0};
  std::atomic<uint64_t> bytes_{0};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable helped_;
  unsigned helping_ = 0;
  std::exception_ptr error_;
};

// Stops and joins the helpers however the calling thread leaves.
class Helpers {
 public:
  explicit Helpers(Runs &runs) : runs_(runs) {}
  ~Helpers() {
    runs_.stop();
    for (std::thread &thread : threads_) thread.join();
  }
  void start(unsigned count) {
    for (unsigned worker = 1; worker <= count; ++worker) {
      runs_.addHelper();
      try {
        threads_.emplace_back([this, worker] { runs_.help(worker); });
      } catch (const std::system_error &) {
        runs_.helperNotStarted();
        return;
      }
    }
  }

 private:
  Runs &runs_;
  std::vector<std::thread> threads_;
};

}  // namespace

bool RunOutput::put(const uint8_t *data, size_t length) {
  target_.writeAt(offset_ + written_.length, data, length);
  written_.crc = crc32Extend(written_.crc, data, length);
  written_.length += length;
  return counter_.wrote(length);
}

RunWritten RunOutput::decoded(codecs::DecodeStatus status) const {
  if (status == codecs::DecodeStatus::NoMemory) throw EngineError(UZ_NO_MEMORY, "out of memory");
  if (status == codecs::DecodeStatus::Damaged)
    throw EngineError(UZ_BAD_DATA, "the compressed data is damaged or truncated");
  return written_;
}

void writeRunsInParallel(size_t runs, unsigned threads, CheckedSink &sink, const RunJob &job) {
  if (runs == 0) return sink.takeCrc(0);
  Runs state(runs, job);
  Helpers helpers(state);
  helpers.start(static_cast<unsigned>(std::min<size_t>(std::max(threads, 1u), runs) - 1));
  state.work(0, &sink);
  state.admitUntilHelped(sink);
  state.raiseError();
  sink.admit(state.takeWritten());
  sink.takeCrc(state.crc());
}

}  // namespace unzip32
