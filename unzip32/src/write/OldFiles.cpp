#include "write/OldFiles.h"

#include <system_error>

namespace unzip32 {

OldFiles::OldFiles(unsigned threads, size_t capacity)
    : capacity_(threads == 0 ? 0 : capacity), threadsWanted_(threads) {}

void OldFiles::startThreads() {
  started_ = true;
  threads_.reserve(threadsWanted_);
  for (unsigned i = 0; i < threadsWanted_; ++i) {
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
  std::vector<platform::ReusedThread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
  }
  ready_.notify_all();
  for (platform::ReusedThread &thread : threads) thread.join();
}

void OldFiles::release(platform::Descriptor fd) {
  if (fd == platform::kNoDescriptor) return;
  {
    std::lock_guard lock(mutex_);
    // A call that replaces nothing starts no thread.
    if (!started_ && capacity_ > 0) startThreads();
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
