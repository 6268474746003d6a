#include "call/Pipeline.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "UnZip32.h"
#include "common/EngineError.h"

namespace unzip32 {

namespace {

// A lane moves to an idle worker once its own worker has this many jobs
// queued, so one large folder of small files still keeps every worker busy.
constexpr size_t kLaneBacklog = 8;
// A lane also moves when its worker has this much more work queued than the
// least busy one: large entries are worth a second thread in their folder.
constexpr size_t kLaneImbalance = 1u << 20;
// Jobs in flight, for each worker and the calling thread. A wide window
// spans several folders even where each holds a thousand small files, so
// the workers create files in folders of their own instead of queueing on
// one folder's lock (a tenth of a million tiny entries, a thousand to a
// folder: 1.48 s with 64, 0.76 s with 1024). A job in flight costs a few
// hundred bytes.
constexpr size_t kSlotsPerThread = 1024;

}  // namespace

Pipeline::Pipeline(unsigned workers, size_t memoryBudget, Report report, CallProgress &progress)
    : report_(std::move(report)),
      progress_(progress),
      budget_(memoryBudget),
      maxSlots_(kSlotsPerThread * (workers + 1)) {
  startWorkers(workers);
}

void Pipeline::startWorkers(unsigned count) {
  workers_.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    auto worker = std::make_unique<Worker>();
    try {
      worker->thread = platform::ReusedThread([this, &w = *worker] { work(w); });
    } catch (const std::system_error &) {
      // The host refused another thread (a process or memory limit): the
      // workers that did start take every job, or the calling thread does.
      break;
    }
    workers_.push_back(std::move(worker));
  }
}

Pipeline::~Pipeline() {
  stopping_ = true;
  for (auto &worker : workers_) {
    // Taken so that a worker between its check and its wait still hears it.
    { std::lock_guard lock(worker->mutex); }
    worker->ready.notify_one();
  }
  for (auto &worker : workers_) worker->thread.join();
}

EntryOutcome Pipeline::runJob(const Job &job, const std::string &label, uint64_t order) {
  CallProgress::Working working(order);
  try {
    EntryOutcome outcome = job();
    outcome.entry = label;
    return outcome;
  } catch (const EngineError &e) {
    if (e.result() == UZ_CANCELLED)
      return {UZ_CANCELLED, "", false, label, "the extraction was cancelled while it was written"};
    EntryOutcome outcome{e.result(), label + ": " + e.what(), true, label, e.what()};
    if (e.diskFull()) {
      outcome.diskFull = true;
      progress_.stopAt(order);
    }
    return outcome;
  } catch (const std::bad_alloc &) {
    return {UZ_NO_MEMORY, label + ": out of memory", true, label, "out of memory"};
  } catch (const std::exception &e) {
    return {UZ_INTERNAL_ERROR, label + ": unexpected fault: " + e.what(), true, label,
            std::string("unexpected fault: ") + e.what()};
  }
}

std::string Pipeline::oldestInFlight() {
  for (const auto &slot : order_)
    if (!slot->done) return slot->label;
  return {};
}

size_t Pipeline::pickWorker(const void *lane) {
  size_t least = 0;
  for (size_t i = 1; i < workers_.size(); ++i)
    if (workers_[i]->queuedCost < workers_[least]->queuedCost) least = i;
  const Worker &other = *workers_[least];
  const Worker &current = *workers_[lastWorker_];
  if (lane == nullptr || lane != lastLane_ ||
      (other.queued == 0 && current.queued >= kLaneBacklog) ||
      current.queuedCost >= other.queuedCost + kLaneImbalance) {
    lastLane_ = lane;
    lastWorker_ = least;
  }
  return lastWorker_;
}

void Pipeline::deliver(const EntryOutcome &outcome, uint64_t order) {
  if (progress_.stopsBefore(order) && outcome.result != UZ_OK) return;
  report_(outcome);
}

void Pipeline::submit(Job job, size_t cost, std::string label, const void *lane) {
  const uint64_t order = submitted_++;
  if (workers_.empty()) {
    deliver(runJob(job, label, order), order);
    return;
  }
  auto slot = std::make_shared<Slot>();
  slot->job = std::move(job);
  slot->label = std::move(label);
  slot->order = order;
  slot->cost = cost;
  while (!order_.empty() && (costInFlight_ + cost > budget_ || order_.size() >= maxSlots_)) {
    // Woken once a quarter of the jobs in flight completed, so it refills in
    // batches while the rest keep the workers busy; waiting for a fixed
    // count let a call held back by the memory budget, with fewer jobs in
    // flight than that, drain every worker before it went on.
    if (order_.front()->done)
      reportReady();
    else
      waitForCompletions(order_.size() / 4);
  }
  costInFlight_ += cost;
  ++jobsSubmitted_;
  Worker &worker = *workers_[pickWorker(lane)];
  worker.queuedCost += cost;
  ++worker.queued;
  bool wake = false;
  {
    std::lock_guard lock(worker.mutex);
    worker.queue.push_back(slot);
    wake = worker.sleeping;
    worker.sleeping = false;
  }
  order_.push_back(std::move(slot));
  if (wake) worker.ready.notify_one();
}

void Pipeline::submitOutcome(EntryOutcome outcome) {
  const uint64_t order = submitted_++;
  if (outcome.diskFull) progress_.stopAt(order);
  if (order_.empty()) {
    deliver(outcome, order);
    return;
  }
  auto slot = std::make_shared<Slot>();
  slot->order = order;
  slot->outcome = std::move(outcome);
  slot->done = true;
  order_.push_back(std::move(slot));
}

void Pipeline::waitForCompletions(size_t count) {
  std::unique_lock lock(wakeMutex_);
  awaited_ = order_.front().get();
  const uint64_t done = completed_;
  wakeAt_ = done + std::min<uint64_t>(count, jobsSubmitted_ - done);
  callerWaiting_ = true;
  const auto woken = [&] { return awaited_->done && completed_ >= wakeAt_; };
  // Progress is reported (and a cancel noticed) while the jobs run.
  while (!callerWake_.wait_for(lock, CallProgress::interval() / 2, woken)) {
    lock.unlock();
    progress_.poll();
    lock.lock();
  }
  callerWaiting_ = false;
}

void Pipeline::jobCompleted() {
  ++completed_;
  // Either this thread sees the calling thread waiting, or the calling
  // thread, which marks itself waiting before it tests, sees this job done.
  if (!callerWaiting_) return;
  std::lock_guard lock(wakeMutex_);
  if (callerWaiting_ && awaited_->done && completed_ >= wakeAt_) callerWake_.notify_one();
}

void Pipeline::finish() {
  finishBefore(UINT64_MAX);
}

void Pipeline::finishBefore(uint64_t order) {
  while (!order_.empty() && order_.front()->order < order) {
    if (!order_.front()->done) {
      if (!draining_) startDraining();
      // Woken once as many jobs completed as are still running before
      // `order`, not once per job.
      size_t running = 0;
      for (const auto &slot : order_) {
        if (slot->order >= order) break;
        running += slot->done ? 0 : 1;
      }
      waitForCompletions(running);
    }
    reportReady();
  }
  draining_ = false;
}

void Pipeline::startDraining() {
  draining_ = true;
  // Workers asleep with empty queues wake to take jobs queued on others.
  for (auto &worker : workers_) {
    bool wake = false;
    {
      std::lock_guard lock(worker->mutex);
      wake = worker->sleeping;
    }
    if (wake) worker->ready.notify_one();
  }
}

void Pipeline::reportReady() {
  while (!order_.empty() && order_.front()->done) {
    const std::shared_ptr<Slot> slot = std::move(order_.front());
    order_.pop_front();
    costInFlight_ -= slot->cost;
    deliver(slot->outcome, slot->order);
  }
}

void Pipeline::runTogether(size_t count, const std::function<void(size_t)> &task) {
  // Shared with the helpers, which may wake only after every task is done:
  // the caller waits for the tasks, not for them.
  struct Tasks {
    const std::function<void(size_t)> *task;
    size_t count;
    std::atomic<size_t> next = 0;
    std::mutex mutex;
    std::condition_variable allDone;
    size_t done = 0;  // under `mutex`
  };
  const auto tasks = std::make_shared<Tasks>();
  tasks->task = &task;
  tasks->count = count;
  const auto takeTasks = [](Tasks &shared) {
    size_t ran = 0;
    for (size_t i; (i = shared.next.fetch_add(1)) < shared.count; ++ran) (*shared.task)(i);
    if (ran == 0) return;
    std::lock_guard lock(shared.mutex);
    shared.done += ran;
    if (shared.done == shared.count) shared.allDone.notify_one();
  };
  // No job is in flight, so every worker is free to help; one that has not
  // gone to sleep yet finds the help before it does.
  const size_t helpers = std::min(workers_.size(), count > 0 ? count - 1 : 0);
  for (size_t i = 0; i < helpers; ++i) {
    Worker &worker = *workers_[i];
    std::lock_guard lock(worker.mutex);
    worker.helping = [tasks, takeTasks] { takeTasks(*tasks); };
    worker.ready.notify_one();
  }
  takeTasks(*tasks);
  std::unique_lock lock(tasks->mutex);
  tasks->allDone.wait(lock, [&] { return tasks->done == count; });
}

std::shared_ptr<Pipeline::Slot> Pipeline::nextJob(Worker &self) {
  for (;;) {
    std::function<void()> help;
    {
      std::unique_lock lock(self.mutex);
      if (!self.queue.empty()) {
        std::shared_ptr<Slot> slot = std::move(self.queue.front());
        self.queue.pop_front();
        lock.unlock();
        self.queuedCost -= slot->cost;
        --self.queued;
        return slot;
      }
      help = std::move(self.helping);
      self.helping = nullptr;
    }
    if (help) {
      help();
      continue;
    }
    // Only while the calling thread waits: before that, a job taken from
    // another worker puts two threads into one folder, while the calling
    // thread soon hands the idle worker a folder of its own.
    if (std::shared_ptr<Slot> stolen = draining_ ? steal(self) : nullptr) return stolen;
    std::unique_lock lock(self.mutex);
    while (self.queue.empty() && !self.helping && !(draining_ && busiestOther(self))) {
      if (stopping_) return nullptr;
      self.sleeping = true;
      self.ready.wait(lock);
      self.sleeping = false;
    }
  }
}

Pipeline::Worker *Pipeline::busiestOther(const Worker &self) const {
  Worker *busiest = nullptr;
  size_t most = 0;
  for (const auto &worker : workers_) {
    const size_t queued = worker->queued;
    if (worker.get() != &self && queued > most) {
      most = queued;
      busiest = worker.get();
    }
  }
  return busiest;
}

std::shared_ptr<Pipeline::Slot> Pipeline::steal(const Worker &thief) {
  Worker *victim = busiestOther(thief);
  if (victim == nullptr) return nullptr;
  std::shared_ptr<Slot> slot;
  {
    std::lock_guard lock(victim->mutex);
    if (victim->queue.empty()) return nullptr;
    // The newest job: the victim works from the other end.
    slot = std::move(victim->queue.back());
    victim->queue.pop_back();
  }
  victim->queuedCost -= slot->cost;
  --victim->queued;
  return slot;
}

void Pipeline::work(Worker &self) {
  while (std::shared_ptr<Slot> slot = nextJob(self)) {
    // After a cancel, or a stop at an entry before, queued jobs are dropped:
    // their outcome names no entry.
    const bool dropped = progress_.cancelled() || progress_.stopsBefore(slot->order);
    slot->outcome = dropped ? EntryOutcome{UZ_CANCELLED, "", false}
                            : runJob(slot->job, slot->label, slot->order);
    slot->job = nullptr;  // frees what the job held before the slot is reported
    slot->done = true;
    jobCompleted();
  }
}

}  // namespace unzip32
