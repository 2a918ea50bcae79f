#include "app/QtMainThread.h"

#include <QMetaObject>

struct QtMainThread::Shared {
  std::mutex mutex;
  std::condition_variable released;
  bool open = true;
  QObject* receiver = nullptr;  // lives on the main thread while open
};

QtMainThread::QtMainThread()
    : owner_(std::this_thread::get_id()),
      receiver_(std::make_unique<QObject>()),
      shared_(std::make_shared<Shared>()) {
  shared_->receiver = receiver_.get();
}

QtMainThread::~QtMainThread() {
  shutdown();
  // Deleting the receiver discards the events still queued for it.
  receiver_.reset();
}

void QtMainThread::shutdown() {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->open = false;
    shared_->receiver = nullptr;
  }
  shared_->released.notify_all();
}

bool QtMainThread::isOpen() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->open;
}

void QtMainThread::post(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (!shared_->open) return;
  // The open check runs again on the main thread: shutdown may come between post and run.
  QMetaObject::invokeMethod(
      shared_->receiver,
      [shared = shared_, job = std::move(job)] {
        {
          std::lock_guard<std::mutex> inner(shared->mutex);
          if (!shared->open) return;
        }
        job();
      },
      Qt::QueuedConnection);
}

void QtMainThread::invoke(std::function<void()> job) {
  if (isMainThread()) {
    job();
    return;
  }
  auto done = std::make_shared<bool>(false);
  post([shared = shared_, done, job = std::move(job)] {
    job();
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      *done = true;
    }
    shared->released.notify_all();
  });
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->released.wait(lock, [&] { return *done || !shared_->open; });
}
