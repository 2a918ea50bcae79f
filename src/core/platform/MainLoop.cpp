/*
 * Runs jobs queued from any thread on the thread that built the loop: post queues and wakes, pump
 * takes the whole queue under the lock, and runUntil pumps in slices until its condition holds.
 */
#include "platform/MainLoop.h"

#include <future>

MainLoop::MainLoop() : owner_(std::this_thread::get_id()) {}

void MainLoop::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_all();
}

void MainLoop::invoke(std::function<void()> job) {
  // Run inline on the main thread, since waiting there for its own queued job would never end.
  if (isMainThread()) {
    job();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  // `job` and `done` live until the wait returns, so the lambda may capture them by reference.
  post([&job, &done] {
    job();
    done.set_value();
  });
  finished.wait();
}

void MainLoop::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  cv_.notify_all();
}

int MainLoop::pump(std::chrono::milliseconds wait) {
  std::deque<std::function<void()>> batch;
  {
    std::unique_lock lock(mutex_);
    if (jobs_.empty() && wait.count() > 0) {
      cv_.wait_for(lock, wait, [this] { return !jobs_.empty() || woken_; });
    }
    woken_ = false;
    // The jobs run after the lock is released, so they can post more; those wait for the next
    // pump.
    batch.swap(jobs_);
  }
  for (auto& job : batch) job();
  return static_cast<int>(batch.size());
}

bool MainLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return done();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // Slices of at most 100 ms recheck done() even when nothing posts or wakes.
    pump(std::min(left, std::chrono::milliseconds(100)));
  }
  return true;
}
