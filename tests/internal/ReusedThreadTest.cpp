// Threads kept between tasks: every task gets a thread of its own at once,
// a join waits for its task, a thread whose task ended takes the next one,
// and a forked child starts threads of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/ReusedThread.h"

namespace unzip32::platform {
namespace {

using namespace std::chrono_literals;

// Every thread a task of this file ran on.
std::mutex seenMutex;
std::set<std::thread::id> seenThreads;

void noteThread() {
  std::lock_guard lock(seenMutex);
  seenThreads.insert(std::this_thread::get_id());
}

TEST(ReusedThread, EveryTaskRunsAtOnceAndAJoinWaitsForIt) {
  // Each task waits until all have started, which only happens when none
  // waits behind another for a thread.
  constexpr int kTasks = 24;
  std::mutex mutex;
  std::condition_variable allStarted;
  int started = 0;
  std::vector<int> finished(kTasks, 0);
  std::vector<ReusedThread> threads;
  for (int i = 0; i < kTasks; ++i)
    threads.emplace_back([&, i] {
      noteThread();
      std::unique_lock lock(mutex);
      ++started;
      allStarted.notify_all();
      if (allStarted.wait_for(lock, 20s, [&] { return started == kTasks; })) {
        lock.unlock();
        std::this_thread::sleep_for(1ms);  // the join must wait for this
        finished[i] = 1;
      }
    });
  for (ReusedThread &thread : threads) thread.join();
  EXPECT_EQ(finished, std::vector<int>(kTasks, 1));
}

TEST(ReusedThread, ATaskStartedAfterAJoinRunsOnAKeptThread) {
  ReusedThread first(noteThread);
  first.join();
  std::thread::id second;
  ReusedThread([&] { second = std::this_thread::get_id(); }).join();
  std::lock_guard lock(seenMutex);
  EXPECT_TRUE(seenThreads.count(second)) << "a new thread was started";
}

// A child of a process that keeps threads has none of them; a task it
// starts must still run. ThreadSanitizer does not let a child of a threaded
// process start threads, so the case is built without it.
#if !defined(__SANITIZE_THREAD__)
TEST(ReusedThread, AForkedChildRunsItsTasks) {
  ReusedThread(noteThread).join();  // a kept thread waits in the parent
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ran = false;
    ReusedThread([&] { ran = true; }).join();
    ::_exit(ran ? 0 : 1);
  }
  int status = 0;
  pid_t ended = 0;
  for (int tries = 0; tries < 1000 && ended == 0; ++tries) {
    ended = ::waitpid(child, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(10ms);
  }
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "the child's task never ran";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
}  // namespace unzip32::platform
