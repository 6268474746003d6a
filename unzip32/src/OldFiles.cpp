#include "OldFiles.h"

#include <system_error>

namespace unzip32 {

OldFiles::OldFiles(unsigned threads, size_t capacity) : capacity_(capacity) {
  if (capacity_ == 0) return;
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
      // Without another thread the files are let go of by those that started,
      // or by the callers of release().
      break;
    }
  }
}

OldFiles::~OldFiles() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread &thread : threads_) thread.join();
}

void OldFiles::release(platform::Descriptor fd) {
  if (fd == platform::kNoDescriptor) return;
  {
    std::lock_guard lock(mutex_);
    if (!threads_.empty() && queue_.size() < capacity_) {
      queue_.push_back(fd);
      ready_.notify_one();
      return;
    }
  }
  platform::close(fd);
}

void OldFiles::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    const platform::Descriptor fd = queue_.front();
    queue_.pop_front();
    lock.unlock();
    platform::close(fd);  // an old file's close reports nothing worth telling
    lock.lock();
  }
}

}  // namespace unzip32
