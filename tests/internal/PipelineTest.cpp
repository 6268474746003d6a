// The pipeline's workers while the calling thread waits for them: jobs
// queued on a busy worker are taken by the idle ones, and outcomes still
// come back in the order the jobs were submitted.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "call/CallProgress.h"
#include "call/Pipeline.h"

namespace unzip32 {
namespace {

using namespace std::chrono_literals;

constexpr size_t kBudget = 1u << 20;

TEST(Pipeline, JobsQueuedBehindASlowOneRunOnIdleWorkersWhileTheCallerWaits) {
  // One folder's jobs, too few to move to another worker as they come: all
  // queue behind the first, which waits until the others are done. They can
  // only be done meanwhile when idle workers take them.
  constexpr int kFollowers = 3;
  std::mutex mutex;
  std::condition_variable changed;
  int followersDone = 0;
  bool firstSawThemDone = false;
  std::vector<std::string> reported;
  CallProgress progress(nullptr, nullptr);
  {
    Pipeline pipeline(
        4, kBudget, [&](const EntryOutcome &o) { reported.push_back(o.entry); }, progress);
    const int lane = 0;
    pipeline.submit(
        [&] {
          std::unique_lock lock(mutex);
          firstSawThemDone =
              changed.wait_for(lock, 10s, [&] { return followersDone == kFollowers; });
          return EntryOutcome{0, "", false};
        },
        1, "slow", &lane);
    for (int i = 0; i < kFollowers; ++i)
      pipeline.submit(
          [&] {
            std::lock_guard lock(mutex);
            ++followersDone;
            changed.notify_all();
            return EntryOutcome{0, "", false};
          },
          1, "follower " + std::to_string(i), &lane);
    pipeline.finish();
  }
  EXPECT_TRUE(firstSawThemDone);
  EXPECT_EQ(reported, (std::vector<std::string>{"slow", "follower 0", "follower 1", "follower 2"}));
}

}  // namespace
}  // namespace unzip32
