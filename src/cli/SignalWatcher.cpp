#include "cli/SignalWatcher.h"

#include "platform/MainThread.h"
#include "serviceclient/Transmission.h"

SignalWatcher::SignalWatcher(MainThread& mainThread, std::function<void()> onStop,
                             std::function<void()> onCancel)
    : mainThread_(mainThread), onStop_(std::move(onStop)), onCancel_(std::move(onCancel)) {
  sigemptyset(&watched_);
  sigaddset(&watched_, SIGINT);
  sigaddset(&watched_, SIGTERM);
  sigaddset(&watched_, SIGUSR1);
  // SIGUSR2 only wakes the waiting thread when the watcher ends.
  sigaddset(&watched_, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &watched_, &previous_);
  thread_ = std::thread([this] {
    while (true) {
      int signal = 0;
      if (sigwait(&watched_, &signal) != 0) continue;
      if (quit_.load()) return;
      if (signal == SIGINT || signal == SIGTERM) {
        // A request the service holds must not hold the stop: the main thread may be waiting
        // for that very run.
        Transmission::setStopping(true);
        if (onStop_) mainThread_.post(onStop_);
      } else if (signal == SIGUSR1) {
        if (onCancel_) mainThread_.post(onCancel_);
      }
    }
  });
}

SignalWatcher::~SignalWatcher() {
  quit_.store(true);
  pthread_kill(thread_.native_handle(), SIGUSR2);
  thread_.join();
  // A signal that came while we were quitting stays pending; drop it rather than letting the
  // default action kill the process once the mask goes.
  sigset_t pending;
  sigpending(&pending);
  timespec zero{0, 0};
  while (sigtimedwait(&watched_, nullptr, &zero) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}
