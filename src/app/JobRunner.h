#pragma once
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <thread>

class QtMainThread;

// Background jobs of the desktop program: each job's work runs on a std::thread of its own
// (owning no QObject), its completion on the main thread. Finished threads are joined on the
// main thread. Main thread only.
class JobRunner {
 public:
  explicit JobRunner(QtMainThread& mainThread);
  // REQUIRES: shutdown() has run, so no joinable thread is left to destroy.
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // `done` is dropped when the program shuts down before the work ends. Refused (neither
  // runs) after shutdown.
  void run(std::function<void()> work, std::function<void()> done);

  // Jobs whose work has not ended.
  int running() const;

  // Takes no more jobs and waits up to `grace` for the running ones. Threads still working
  // then are detached (they keep only shared state alive). True when every worker ended.
  bool shutdown(std::chrono::milliseconds grace);

 private:
  struct State;
  void reap();

  QtMainThread& mainThread_;
  std::shared_ptr<State> state_;
  std::list<std::thread> threads_;
  bool closed_ = false;
};
