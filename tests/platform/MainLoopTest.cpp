/*
 * Tests MainLoop. post queues jobs from any thread to run on the main thread in order, and invoke
 * runs a job at once on the main thread but blocks a worker until the main thread has run it.
 * runUntil runs queued jobs until its predicate holds, and returns false if the timeout passes
 * first.
 */
#include "platform/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(MainLoopTest, JobsPostedFromWorkersRunOnTheMainThreadInOrder) {
  MainLoop loop;
  std::vector<int> seen;
  std::atomic<bool> allOnMain{true};
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) {
      loop.post([&, i] {
        if (!loop.isMainThread()) allOnMain = false;
        seen.push_back(i);
      });
    }
  });
  // The worker is joined first, so all 100 jobs are queued before runUntil runs any of them. Only
  // jobs touch "seen".
  worker.join();
  ASSERT_TRUE(loop.runUntil([&] { return seen.size() == 100; }, std::chrono::seconds(10)));
  EXPECT_TRUE(allOnMain);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

TEST(MainLoopTest, InvokeWaitsForTheMainThreadAndRunsDirectlyThere) {
  MainLoop loop;
  int value = 0;
  loop.invoke([&] { value = 1; });  // on the main thread: runs at once
  EXPECT_EQ(value, 1);

  std::atomic<bool> returned{false};
  std::thread worker([&] {
    loop.invoke([&] { value = 2; });
    returned = true;  // only after the main thread ran the job
  });
  // The worker stays blocked inside invoke until runUntil here runs its job, so the join must come
  // after this call, not before it.
  ASSERT_TRUE(loop.runUntil([&] { return returned.load(); }, std::chrono::seconds(10)));
  worker.join();
  EXPECT_EQ(value, 2);
}

TEST(MainLoopTest, RunUntilGivesUpAtItsTimeout) {
  MainLoop loop;
  EXPECT_FALSE(loop.runUntil([] { return false; }, std::chrono::milliseconds(50)));
}
