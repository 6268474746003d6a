// A thread for one task, taken from threads kept between calls. Starting and
// ending a thread costs tens of microseconds, and a call that starts a few
// workers for a small archive paid more for that than for its entries
// (1,000 archives of a few small files: 0.73-0.81 s, against 0.22 s with
// everything on the calling thread). A kept thread whose task has ended
// waits a short while for the next one, then ends.
#pragma once

#include <functional>
#include <memory>

namespace unzip32::platform {

class ReusedThread {
 public:
  // An empty handle, as a thread that has been joined.
  ReusedThread() = default;
  // Runs `task` on a waiting kept thread, or on a new one. Raises
  // std::system_error when no thread is waiting and none can be started.
  explicit ReusedThread(std::function<void()> task);
  // Waits for the task, as std::thread's destructor must not be reached
  // unjoined.
  ~ReusedThread();
  ReusedThread(ReusedThread &&) noexcept = default;
  ReusedThread &operator=(ReusedThread &&) noexcept;
  ReusedThread(const ReusedThread &) = delete;
  ReusedThread &operator=(const ReusedThread &) = delete;

  // Returns once the task has ended; its thread may go on to another.
  void join();

  struct Done;

 private:
  std::shared_ptr<Done> done_;
};

}  // namespace unzip32::platform
