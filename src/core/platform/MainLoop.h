#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/MainThread.h"

// A main thread for programs without a window toolkit (the CLI, the daemon, tests). The thread
// that constructs the loop is its main thread; it runs queued jobs while it pumps.
class MainLoop : public MainThread {
 public:
  MainLoop();

  void post(std::function<void()> job) override;
  void invoke(std::function<void()> job) override;

  // Runs queued jobs until `done()` is true (checked after each job and at each wake-up) or
  // `timeout` passes. Returns done(). Main thread only.
  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::hours(24 * 365));

  // Runs the jobs queued now, waiting up to `wait` for the first. Returns how many ran.
  int pump(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

  // Wakes runUntil so that it re-checks its condition (for conditions set by other threads).
  void wake();

  bool isMainThread() const { return std::this_thread::get_id() == owner_; }

 private:
  std::thread::id owner_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool woken_ = false;
};
