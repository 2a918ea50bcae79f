#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

// A fixed set of worker threads, each running one job at a time, for the requests of one run.
// Every worker thread keeps its own kept-alive connection (Transmission holds one transfer
// handle per thread), so `count` workers are `count` connections with a request each.
// One thread (the run's worker, "the coordinator") hands jobs over and collects them; jobs
// may run in any order and finish in any order. A job's effects are visible to the
// coordinator once it has collected the job's tag.
class RequestWorkers {
 public:
  explicit RequestWorkers(int count);
  // Jobs already running finish; jobs handed over but not started are dropped.
  ~RequestWorkers();
  RequestWorkers(const RequestWorkers&) = delete;
  RequestWorkers& operator=(const RequestWorkers&) = delete;

  int size() const { return static_cast<int>(threads_.size()); }
  // Jobs handed over and not collected yet. Coordinator only.
  int busy() const { return busy_; }
  bool hasFreeWorker() const { return busy_ < size(); }

  // REQUIRES: hasFreeWorker(). `job` runs on a worker thread.
  void submit(std::size_t tag, std::function<void()> job);
  // The tag of a finished job, waiting for one. REQUIRES: busy() > 0.
  std::size_t waitFinished();
  // The tag of a finished job when there is one, without waiting.
  std::optional<std::size_t> takeFinished();

 private:
  struct Worker {
    std::condition_variable_any wake;
    std::optional<std::pair<std::size_t, std::function<void()>>> job;
  };
  void work(std::stop_token stop, Worker& me, int index);

  std::mutex mutex_;
  std::condition_variable finishedChanged_;
  std::deque<std::size_t> finished_;
  // Idle workers, the one that finished last on top: while a run has one request at a time it
  // keeps to one worker, so to one connection, instead of opening every connection in turn.
  std::vector<int> idle_;
  int busy_ = 0;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<std::jthread> threads_;  // last: stopped and joined first
};
