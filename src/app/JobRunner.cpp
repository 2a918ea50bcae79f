/*
 * Runs each job on a thread of its own and keeps the handles in a list. The count and the ids of
 * ended threads live in a State shared with every thread, so a detached thread can still update
 * them after the runner is gone. Each thread records its own end, and reap, called at the start of
 * run and in shutdown, joins and removes exactly those handles.
 */
#include "app/JobRunner.h"

#include <condition_variable>
#include <mutex>
#include <vector>

#include "app/QtMainThread.h"
#include "foundation/Log.h"

struct JobRunner::State {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
  std::vector<std::thread::id> finished;  // ended, not joined yet
};

JobRunner::JobRunner(QtMainThread& mainThread)
    : mainThread_(mainThread), state_(std::make_shared<State>()) {}

JobRunner::~JobRunner() {
  if (!closed_) shutdown(std::chrono::milliseconds(0));
}

int JobRunner::running() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->running;
}

void JobRunner::run(std::function<void()> work, std::function<void()> done) {
  if (closed_) return;
  reap();
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Counted before the thread starts, so running() and shutdown's wait already see the job.
    ++state_->running;
  }
  QtMainThread* main = &mainThread_;
  threads_.emplace_back([state = state_, main, work = std::move(work),
                         done = std::move(done)]() mutable {
    try {
      work();
    } catch (...) {
      Log::writeErrorLog("JobRunner", "run", __LINE__, "a background job ended with an exception");
    }
    // Posting before counting down: shutdown() closes the main thread before it waits, so a
    // completion can never slip in after the program has stopped.
    if (done) main->post(std::move(done));
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      --state->running;
      // The id is recorded as the thread's last step under the lock, leaving only notify_all, so
      // the join in reap returns almost at once.
      state->finished.push_back(std::this_thread::get_id());
    }
    state->ended.notify_all();
  });
  // The thread is joined on a later turn, once it has ended.
}

void JobRunner::reap() {
  std::vector<std::thread::id> finished;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    finished.swap(state_->finished);
  }
  for (auto it = threads_.begin(); it != threads_.end();) {
    bool ended = false;
    // A handle whose id is not among the finished ones is still running and is kept.
    for (const auto& id : finished) ended = ended || it->get_id() == id;
    if (ended) {
      it->join();
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
}

bool JobRunner::shutdown(std::chrono::milliseconds grace) {
  closed_ = true;
  {
    std::unique_lock<std::mutex> lock(state_->mutex);
    // With a grace of 0, as the destructor passes, this checks the count once without blocking.
    state_->ended.wait_for(lock, grace, [&] { return state_->running == 0; });
  }
  reap();
  const bool allEnded = threads_.empty();
  // Detaching leaves no joinable std::thread behind; destroying one would terminate the program.
  for (auto& t : threads_) t.detach();
  threads_.clear();
  return allEnded;
}
