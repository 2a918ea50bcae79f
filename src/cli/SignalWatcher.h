#pragma once
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

class MainThread;

// Turns SIGINT/SIGTERM (stop) and SIGUSR1 (cancel the running backups, sent by
// `backup cancel`) into jobs on the main thread; a stop also ends the requests in flight at once
// (Transmission::setStopping). The signals are blocked in the constructing
// thread and waited for on a thread of its own; the previous mask comes back at destruction.
// REQUIRES: constructed on the main thread before the worker threads start (they inherit
// the mask).
class SignalWatcher {
 public:
  SignalWatcher(MainThread& mainThread, std::function<void()> onStop,
                std::function<void()> onCancel);
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

 private:
  MainThread& mainThread_;
  std::function<void()> onStop_;
  std::function<void()> onCancel_;
  sigset_t watched_{};
  sigset_t previous_{};
  std::atomic<bool> quit_{false};
  std::thread thread_;
};
