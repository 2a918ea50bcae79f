/*
 * Checks RunCancel::cancelAndWait, called on a worker thread while the main loop runs. It gets the
 * cancelled run ids and polls each one until it stops or kPolls polls are used. Between polls it
 * waits through the sleeper, and it returns the ids still running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/MainLoop.h"
#include "platform/Timeouts.h"
#include "runs/RunCancel.h"

namespace {

// The managers are looked at on the main thread only; the waits sleep on the worker.
TEST(RunCancelTest, PollsEachCancelledRunUpToTwentyTimesOneSecondApart) {
  // Stopping at poll n gives n-1 sleeps. A run that never stops uses 20 polls with 19 sleeps in
  // between and is returned as left.
  struct Case {
    int stopsAfterPolls;  // 0: never
    std::size_t sleeps;
    bool left;
  } cases[] = {{1, 0, false}, {3, 2, false}, {20, 19, false}, {0, 19, true}};
  for (const Case& c : cases) {
    MainLoop loop;
    RecordingSleeper sleeper;
    int polls = 0;
    std::thread::id mainId = std::this_thread::get_id();
    bool offMain = false;
    std::vector<std::string> left;
    std::atomic<bool> done{false};
    std::thread worker([&] {
      left = RunCancel::cancelAndWait(
          loop,
          [&] {
            // Notes whether a callback ever ran off the main thread; the test expects this to stay
            // false.
            offMain = offMain || std::this_thread::get_id() != mainId;
            return std::vector<std::string>{"run-1"};
          },
          [&](const std::string& id) {
            offMain = offMain || std::this_thread::get_id() != mainId;
            EXPECT_EQ(id, "run-1");
            ++polls;
            // True means the run is still going; it turns false at poll stopsAfterPolls, unless
            // that is 0.
            return c.stopsAfterPolls == 0 || polls < c.stopsAfterPolls;
          },
          sleeper);
      done = true;
      // wake makes runUntil check done again instead of waiting for its timeout.
      loop.wake();
    });
    ASSERT_TRUE(loop.runUntil([&] { return done.load(); }, std::chrono::seconds(30)));
    worker.join();
    EXPECT_FALSE(offMain);
    EXPECT_EQ(sleeper.waits().size(), c.sleeps) << c.stopsAfterPolls;
    // Every wait is exactly kPollInterval.
    for (auto w : sleeper.waits()) EXPECT_EQ(w, RunCancel::kPollInterval);
    EXPECT_EQ(left.empty(), !c.left);
    EXPECT_LE(polls, RunCancel::kPolls);
  }
}

}  // namespace
