/*
 * Each worker sleeps on its own condition variable until submit() fills its job slot. When a
 * worker finishes, it pushes its index back on the idle stack and queues the job's tag.
 * waitFinished() and takeFinished() pop tags in finishing order and lower busy_. One mutex guards
 * the slots, the stack and the queue.
 */
#include "engine/RequestWorkers.h"

#include <algorithm>

RequestWorkers::RequestWorkers(int count) {
  const int n = std::max(1, count);
  // For count 3, idle_ becomes [2,1,0], so back() is 0 and the first job goes to worker 0. A count
  // of 0 or less still gives one worker.
  for (int i = n - 1; i >= 0; --i) idle_.push_back(i);  // worker 0 on top
  threads_.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    workers_.push_back(std::make_unique<Worker>());
    Worker& worker = *workers_.back();
    threads_.emplace_back([this, &worker, i](std::stop_token stop) { work(stop, worker, i); });
  }
}

RequestWorkers::~RequestWorkers() {
  for (std::jthread& t : threads_) t.request_stop();
  // Stops are requested on all threads first, so every idle worker can wake before the first join
  // blocks.
  threads_.clear();  // joins
}

void RequestWorkers::submit(std::size_t tag, std::function<void()> job) {
  Worker* worker = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A worker puts itself back on the stack before its tag is collected, so busy_ < size()
    // leaves at least one here.
    worker = workers_[static_cast<std::size_t>(idle_.back())].get();
    idle_.pop_back();
    worker->job.emplace(tag, std::move(job));
  }
  // busy_ is changed outside the lock because only the coordinator reads or writes it.
  ++busy_;
  worker->wake.notify_one();
}

std::size_t RequestWorkers::waitFinished() {
  std::unique_lock<std::mutex> lock(mutex_);
  finishedChanged_.wait(lock, [this] { return !finished_.empty(); });
  const std::size_t tag = finished_.front();
  finished_.pop_front();
  --busy_;
  return tag;
}

std::optional<std::size_t> RequestWorkers::takeFinished() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (finished_.empty()) return std::nullopt;
  const std::size_t tag = finished_.front();
  finished_.pop_front();
  --busy_;
  return tag;
}

void RequestWorkers::work(std::stop_token stop, Worker& me, int index) {
  while (true) {
    std::pair<std::size_t, std::function<void()>> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // This returns false only once a stop is requested while the slot is empty; otherwise the
      // job is taken.
      if (!me.wake.wait(lock, stop, [&me] { return me.job.has_value(); })) return;
      job = std::move(*me.job);
      me.job.reset();
    }
    job.second();
    job.second = nullptr;  // what the job holds goes before the coordinator hears of it
    {
      std::lock_guard<std::mutex> lock(mutex_);
      idle_.push_back(index);
      // The index goes back on the stack in the same locked step as the tag, so a collected tag
      // always means a free worker.
      finished_.push_back(job.first);
    }
    finishedChanged_.notify_one();
  }
}
