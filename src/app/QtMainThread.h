#pragma once
#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/MainThread.h"

// The main thread of the desktop program: jobs run through queued invocations on the thread
// that constructed this object (the Qt GUI thread). After shutdown() every post is dropped and
// an invoke from a worker returns without running its job, so no worker waits on a main thread
// that has stopped pumping. Construct, shut down and destroy on the main thread.
class QtMainThread : public MainThread {
 public:
  QtMainThread();
  ~QtMainThread() override;
  QtMainThread(const QtMainThread&) = delete;
  QtMainThread& operator=(const QtMainThread&) = delete;

  void post(std::function<void()> job) override;
  void invoke(std::function<void()> job) override;

  bool isMainThread() const { return std::this_thread::get_id() == owner_; }
  // Drops queued and later jobs and releases waiting invokes.
  void shutdown();
  bool isOpen() const;

 private:
  struct Shared;
  std::thread::id owner_;
  std::unique_ptr<QObject> receiver_;
  std::shared_ptr<Shared> shared_;
};
