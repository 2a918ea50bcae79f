#include "engine/RequestWorkers.h"

#include <algorithm>

RequestWorkers::RequestWorkers(int count) {
  const int n = std::max(1, count);
  threads_.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    threads_.emplace_back([this](std::stop_token stop) { work(stop); });
  }
}

RequestWorkers::~RequestWorkers() {
  for (std::jthread& t : threads_) t.request_stop();
  threads_.clear();  // joins
}

void RequestWorkers::submit(std::size_t tag, std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.emplace_back(tag, std::move(job));
  }
  ++busy_;
  jobsChanged_.notify_one();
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

void RequestWorkers::work(std::stop_token stop) {
  while (true) {
    std::pair<std::size_t, std::function<void()>> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!jobsChanged_.wait(lock, stop, [this] { return !jobs_.empty(); })) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job.second();
    job.second = nullptr;  // what the job holds goes before the coordinator hears of it
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_.push_back(job.first);
    }
    finishedChanged_.notify_one();
  }
}
