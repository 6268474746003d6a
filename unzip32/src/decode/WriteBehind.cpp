#include "decode/WriteBehind.h"

#include <utility>

namespace unzip32 {

WriteBehind::WriteBehind(Writer write, size_t bufferSize)
    : write_(std::move(write)),
      buffers_{std::vector<uint8_t>(bufferSize), std::vector<uint8_t>(bufferSize)},
      thread_([this] { work(); }) {}

WriteBehind::~WriteBehind() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void WriteBehind::waitIdle(std::unique_lock<std::mutex> &lock) {
  changed_.wait(lock, [this] { return !writing_; });
  if (error_) std::rethrow_exception(error_);
}

void WriteBehind::hand(size_t length) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    waitIdle(lock);
    handedLength_ = length;
    writing_ = true;
    filling_ = 1 - filling_;
  }
  changed_.notify_all();
}

void WriteBehind::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  waitIdle(lock);
}

void WriteBehind::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return writing_ || stopping_; });
    if (!writing_) return;
    const uint8_t *data = buffers_[1 - filling_].data();
    const size_t length = handedLength_;
    lock.unlock();
    std::exception_ptr error;
    try {
      write_(data, length);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error && !error_) error_ = error;
    writing_ = false;
    changed_.notify_all();
  }
}

}  // namespace unzip32
