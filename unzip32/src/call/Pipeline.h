// Entries in flight: jobs run on worker threads while the calling thread
// prepares the next entries; outcomes are reported on the calling thread in
// the order the jobs were submitted. An outcome that found the disk full
// stops the call there (CallProgress::stopAt): of the outcomes after it,
// only those of entries that were written are reported.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "call/CallProgress.h"
#include "platform/ReusedThread.h"
#include "write/EntryOutcome.h"

namespace unzip32 {

class Pipeline {
 public:
  using Job = std::function<EntryOutcome()>;
  using Report = std::function<void(const EntryOutcome &)>;

  // With no workers every job runs at once on the calling thread; workers
  // that cannot be started leave their jobs to the others. `memoryBudget`
  // bounds the summed cost of jobs in flight. While the calling thread
  // waits it reports `progress`; once that is cancelled, or stops before
  // them, queued jobs are dropped unrun.
  Pipeline(unsigned workers, size_t memoryBudget, Report report, CallProgress &progress);
  ~Pipeline();
  Pipeline(const Pipeline &) = delete;
  Pipeline &operator=(const Pipeline &) = delete;

  // A job's fault becomes its outcome, its line starting with `label` (the
  // entry's name).
  // Jobs of one `lane` (the folder they write into) go to one worker while
  // they come in a row: files made in one folder from two threads at once
  // wait for each other in the file system. Without a lane a job goes to the
  // least busy worker.
  void submit(Job job, size_t cost, std::string label, const void *lane = nullptr);
  // Reports the outcome of something decided on the calling thread, in its
  // place among the jobs.
  void submitOutcome(EntryOutcome outcome);
  // Reports what has finished, in order, without waiting.
  void reportReady();
  // Waits for every job and reports them all. Meanwhile a worker out of
  // jobs takes jobs queued on another, so the last of a call do not wait
  // behind one worker's folder.
  void finish();
  // Waits for the jobs and outcomes submitted before the one numbered
  // `order` and reports them (and whatever finished after them).
  void finishBefore(uint64_t order);
  // Runs `count` tasks, numbered from 0, on the calling thread and the
  // workers, and returns once all are done. Only while idle(); a task must
  // not raise.
  void runTogether(size_t count, const std::function<void(size_t)> &task);
  // How many jobs and outcomes were submitted: the number the next one gets.
  uint64_t submitted() const { return submitted_; }
  bool idle() const { return order_.empty(); }
  // The label of the oldest job not yet done; empty when there is none.
  std::string oldestInFlight();

 private:
  struct Slot {
    Job job;
    std::string label;
    uint64_t order = 0;  // its place among the jobs and outcomes submitted
    EntryOutcome outcome;
    size_t cost = 0;  // counted from submission until the slot is reported
    // Set by the worker once `outcome` is written; read by the calling thread.
    std::atomic<bool> done = false;
  };
  // Each worker has a lock of its own, so that workers finishing many tiny
  // jobs do not queue on one lock with each other and the calling thread.
  struct Worker {
    std::mutex mutex;
    std::deque<std::shared_ptr<Slot>> queue;  // under `mutex`
    std::function<void()> helping;            // under `mutex`: see runTogether
    bool sleeping = false;                    // under `mutex`
    std::condition_variable ready;
    // Read without the lock to choose a worker.
    std::atomic<size_t> queuedCost = 0;
    std::atomic<size_t> queued = 0;
    platform::ReusedThread thread;
  };

  void work(Worker &self);
  // The next job for `self`: its own oldest, else, while the calling thread
  // waits, the newest of the worker with the most queued, else the wait for
  // one; null once stopping.
  std::shared_ptr<Slot> nextJob(Worker &self);
  std::shared_ptr<Slot> steal(const Worker &thief);
  // Lets workers out of jobs take others' and wakes those asleep.
  void startDraining();
  // The other worker with the most jobs queued; null when none has any.
  Worker *busiestOther(const Worker &self) const;
  size_t pickWorker(const void *lane);
  // Waits until the oldest slot is done and `count` more jobs completed.
  void waitForCompletions(size_t count);
  void startWorkers(unsigned count);
  // Runs the job as the entry numbered `order`; a full disk stops the call there.
  EntryOutcome runJob(const Job &job, const std::string &label, uint64_t order);
  // Reports an outcome unless the call stopped at an entry before it and it
  // wrote nothing.
  void deliver(const EntryOutcome &outcome, uint64_t order);
  // Tells a waiting calling thread that a job completed.
  void jobCompleted();

  Report report_;
  CallProgress &progress_;
  size_t budget_;
  size_t maxSlots_;
  // Calling thread only.
  std::deque<std::shared_ptr<Slot>> order_;
  uint64_t submitted_ = 0;      // jobs and outcomes
  uint64_t jobsSubmitted_ = 0;  // jobs only
  size_t costInFlight_ = 0;
  const void *lastLane_ = nullptr;
  size_t lastWorker_ = 0;

  std::vector<std::unique_ptr<Worker>> workers_;
  std::atomic<uint64_t> completed_ = 0;
  std::atomic<bool> stopping_ = false;
  // While the calling thread waits for the jobs in flight, a worker out of
  // jobs takes one queued on another.
  std::atomic<bool> draining_ = false;
  // Wake-ups cost system calls: a waiting calling thread is woken once the
  // slot it waits for is done and `wakeAt_` jobs in all have completed, so
  // it reports and refills in batches.
  std::mutex wakeMutex_;
  std::condition_variable callerWake_;
  std::atomic<bool> callerWaiting_ = false;
  const Slot *awaited_ = nullptr;  // under `wakeMutex_`
  uint64_t wakeAt_ = 0;            // under `wakeMutex_`
};

}  // namespace unzip32
