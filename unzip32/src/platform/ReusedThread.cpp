#include "platform/ReusedThread.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace unzip32::platform {

struct ReusedThread::Done {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;  // under `mutex`
};

namespace {

// Long enough to span the gap between the archives of a batch.
constexpr std::chrono::seconds kLinger{2};

struct Task {
  std::function<void()> run;
  std::shared_ptr<ReusedThread::Done> done;
};

class KeptThreads {
 public:
  explicit KeptThreads(pid_t owner) : owner_(owner) {}
  pid_t owner() const { return owner_; }

  void start(Task task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (waiting_ >= tasks_.size()) {
      taskReady_.notify_one();
      return;
    }
    try {
      std::thread([this] { serve(); }).detach();
    } catch (...) {
      tasks_.pop_back();
      throw;
    }
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (tasks_.empty()) {
        ++waiting_;
        const bool woken = taskReady_.wait_for(lock, kLinger, [this] { return !tasks_.empty(); });
        --waiting_;
        if (!woken) return;
      }
      Task task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task.run();
      task.run = nullptr;
      // Back among the waiting before the task is said to have ended, so a
      // task started right after a join finds this thread.
      lock.lock();
      std::lock_guard ended(task.done->mutex);
      task.done->done = true;
      task.done->ended.notify_all();
    }
  }

  const pid_t owner_;
  std::mutex mutex_;
  std::condition_variable taskReady_;
  std::deque<Task> tasks_;  // under `mutex_`
  size_t waiting_ = 0;      // threads waiting for a task; under `mutex_`
};

// Never freed, so no kept thread outlives what it waits on at exit. A
// forked child has none of its parent's threads and starts its own.
KeptThreads &keptThreads() {
  static std::atomic<KeptThreads *> current{nullptr};
  const pid_t self = ::getpid();
  KeptThreads *kept = current.load(std::memory_order_acquire);
  while (kept == nullptr || kept->owner() != self) {
    auto *fresh = new KeptThreads(self);
    if (current.compare_exchange_strong(kept, fresh, std::memory_order_acq_rel)) return *fresh;
    delete fresh;
  }
  return *kept;
}

}  // namespace

ReusedThread::ReusedThread(std::function<void()> task) : done_(std::make_shared<Done>()) {
  keptThreads().start({std::move(task), done_});
}

ReusedThread::~ReusedThread() {
  join();
}

ReusedThread &ReusedThread::operator=(ReusedThread &&other) noexcept {
  if (this != &other) {
    join();
    done_ = std::move(other.done_);
  }
  return *this;
}

void ReusedThread::join() {
  if (!done_) return;
  std::unique_lock lock(done_->mutex);
  done_->ended.wait(lock, [this] { return done_->done; });
  lock.unlock();
  done_.reset();
}

}  // namespace unzip32::platform
