#pragma once
#include <functional>

// The one thread that owns the long-lived records, the run managers and the windows. Core code
// reaches it only through this interface; the desktop program implements it with Qt queued
// invocations, the CLI and the tests with MainLoop.
class MainThread {
 public:
  virtual ~MainThread() = default;

  // Queues `job` to run on the main thread; returns at once. Callable from any thread.
  virtual void post(std::function<void()> job) = 0;

  // Runs `job` on the main thread and waits until it has run. Called on the main thread
  // itself, it runs `job` directly.
  virtual void invoke(std::function<void()> job) = 0;
};
