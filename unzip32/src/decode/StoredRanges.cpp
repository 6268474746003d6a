#include "decode/StoredRanges.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/Crc32.h"

namespace unzip32 {

namespace {

// Smaller entries are copied on one thread: starting threads would cost more
// than it saves.
constexpr uint64_t kRangesFrom = 32u << 20;
// Each run is read and written in buffers of this size, small enough to stay
// in the core's cache between the read and the write.
constexpr size_t kBufferSize = 256u << 10;
// Beyond four threads the file's own lock leaves nothing to gain.
constexpr unsigned kMostThreads = 4;
// How often the calling thread counts the helpers' bytes once its own are done.
constexpr std::chrono::milliseconds kCountEvery{20};

class Ranges {
 public:
  Ranges(const ArchiveFile &file, uint64_t dataOffset, uint64_t size, ByteSink &target,
         unsigned count)
      : file_(file), dataOffset_(dataOffset), size_(size), target_(target), crcs_(count) {}

  size_t count() const { return crcs_.size(); }
  uint64_t start(size_t range) const { return size_ / count() * range; }
  uint64_t end(size_t range) const { return range + 1 == count() ? size_ : start(range + 1); }

  // Copies one run; false when the copy stopped first. With `sink`, admits
  // every byte written so far, the other threads' too, after each buffer.
  bool copy(size_t range, std::vector<uint8_t> &buffer, CheckedSink *sink) {
    uint32_t crc = 0;
    for (uint64_t at = start(range); at < end(range);) {
      if (stopping_.load(std::memory_order_relaxed)) return false;
      const size_t length = static_cast<size_t>(std::min<uint64_t>(end(range) - at, buffer.size()));
      file_.readAt(dataOffset_ + at, buffer.data(), length);
      crc = crc32Extend(crc, buffer.data(), length);
      target_.writeAt(at, buffer.data(), length);
      written_.fetch_add(length, std::memory_order_relaxed);
      at += length;
      if (sink) sink->admit(takeWritten());
    }
    crcs_[range] = crc;
    return true;
  }

  // On a helper thread: copies the run, keeps what stopped it, and says
  // when it is done.
  void help(size_t range) {
    try {
      std::vector<uint8_t> buffer(kBufferSize);
      copy(range, buffer, nullptr);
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
  // Only once the helpers are done.
  void raiseError() const {
    if (error_) std::rethrow_exception(error_);
  }
  uint64_t takeWritten() { return written_.exchange(0, std::memory_order_relaxed); }
  uint32_t crc() const {
    uint32_t whole = 0;
    for (size_t range = 0; range < count(); ++range)
      whole = crc32Combine(whole, crcs_[range], end(range) - start(range));
    return whole;
  }

 private:
  const ArchiveFile &file_;
  const uint64_t dataOffset_;
  const uint64_t size_;
  ByteSink &target_;
  std::vector<uint32_t> crcs_;  // each run's own, once it is copied
  std::atomic<uint64_t> written_{0};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable helped_;
  unsigned helping_ = 0;
  std::exception_ptr error_;
};

// Stops and joins the helpers however the calling thread leaves.
class Helpers {
 public:
  explicit Helpers(Ranges &ranges) : ranges_(ranges) {}
  ~Helpers() {
    ranges_.stop();
    for (std::thread &thread : threads_) thread.join();
  }
  // Starts a helper for each run after the first; returns the first run no
  // helper could be started for (the system's limit on threads).
  size_t start() {
    for (size_t range = 1; range < ranges_.count(); ++range) {
      ranges_.addHelper();
      try {
        threads_.emplace_back([this, range] { ranges_.help(range); });
      } catch (const std::system_error &) {
        ranges_.helperNotStarted();
        return range;
      }
    }
    return ranges_.count();
  }

 private:
  Ranges &ranges_;
  std::vector<std::thread> threads_;
};

}  // namespace

bool copiesInRanges(uint64_t size, const ByteSink &target, unsigned threads) {
  return threads > 1 && size >= kRangesFrom && target.writesAtOffsets();
}

void copyInRanges(const ArchiveFile &file, uint64_t dataOffset, uint64_t size, CheckedSink &sink,
                  unsigned threads) {
  Ranges ranges(file, dataOffset, size, sink.target(), std::min(threads, kMostThreads));
  Helpers helpers(ranges);
  const size_t unhelped = helpers.start();
  std::vector<uint8_t> buffer(kBufferSize);
  bool copied = ranges.copy(0, buffer, &sink);
  for (size_t range = unhelped; copied && range < ranges.count(); ++range)
    copied = ranges.copy(range, buffer, &sink);
  ranges.admitUntilHelped(sink);
  ranges.raiseError();
  sink.admit(ranges.takeWritten());
  sink.takeCrc(ranges.crc());
}

}  // namespace unzip32
