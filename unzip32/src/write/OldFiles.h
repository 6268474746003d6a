// Replaced files let go of on threads of their own. Freeing a file's blocks
// can wait for the disk (a file system that discards freed blocks asks the
// device once per file), and that wait need not hold up the next entry: a
// large old file is held open across the rename that replaces it, and the
// last close, which frees it, runs here beside the work.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/ReusedThread.h"
#include "platform/System.h"

namespace unzip32 {

class OldFiles {
 public:
  // `threads` 0 lets every old file go at once, on the thread that replaced
  // it. At most `capacity` old files wait in the queue at a time, and each
  // thread holds one more while it closes it. The threads start with the
  // first old file.
  OldFiles(unsigned threads, size_t capacity);
  // Lets go of every file handed over, then stops: once the call returns,
  // the old files are gone.
  ~OldFiles();
  OldFiles(const OldFiles &) = delete;
  OldFiles &operator=(const OldFiles &) = delete;

  // Takes `fd` (an old file whose name is gone) and closes it; on the
  // caller's thread when no thread runs or the queue is full.
  void release(platform::Descriptor fd);
  // How many descriptors this may hold open at once.
  size_t capacity() const { return capacity_; }

 private:
  void startThreads();
  void work();

  const size_t capacity_;
  const unsigned threadsWanted_;
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<platform::Descriptor> queue_;
  bool stopping_ = false;
  std::vector<platform::ReusedThread> threads_;
};

}  // namespace unzip32
