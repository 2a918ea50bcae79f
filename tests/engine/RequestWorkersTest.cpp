#include "engine/RequestWorkers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// As many jobs run at once as there are workers, each on a thread of its own, and every tag
// comes back once with the job's effects visible.
TEST(RequestWorkersTest, RunsAsManyJobsAtOnceAsItHasWorkers) {
  for (int count : {1, 4}) {
    SCOPED_TRACE(count);
    RequestWorkers workers(count);
    std::mutex mutex;
    std::condition_variable arrived;
    int waiting = 0;
    std::set<std::thread::id> threads;
    std::vector<int> results(static_cast<std::size_t>(2 * count), 0);
    auto job = [&](std::size_t tag) {
      return [&, tag] {
        std::unique_lock<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
        if (tag < static_cast<std::size_t>(count)) {
          // The first round waits until all of it runs together.
          ++waiting;
          arrived.notify_all();
          arrived.wait_for(lock, std::chrono::seconds(10), [&] { return waiting == count; });
        }
        results[tag] = static_cast<int>(tag) + 1;
      };
    };
    std::set<std::size_t> collected;
    std::size_t next = 0;
    while (collected.size() < results.size()) {
      if (next < results.size() && workers.hasFreeWorker()) {
        workers.submit(next, job(next));
        ++next;
        continue;
      }
      const std::size_t tag = workers.waitFinished();
      EXPECT_TRUE(collected.insert(tag).second) << tag;
      EXPECT_EQ(results[tag], static_cast<int>(tag) + 1);
    }
    EXPECT_EQ(waiting, count);
    EXPECT_EQ(static_cast<int>(threads.size()), count);
    EXPECT_EQ(workers.busy(), 0);
    EXPECT_FALSE(workers.takeFinished().has_value());
  }
}

// One request at a time keeps to one worker, so to one connection, instead of going round
// all of them (each would open a connection of its own).
TEST(RequestWorkersTest, OneJobAtATimeKeepsToOneWorker) {
  RequestWorkers workers(4);
  std::mutex mutex;
  std::set<std::thread::id> threads;
  for (std::size_t tag = 0; tag < 20; ++tag) {
    workers.submit(tag, [&] {
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(workers.waitFinished(), tag);
  }
  EXPECT_EQ(threads.size(), 1u);
}

}  // namespace
