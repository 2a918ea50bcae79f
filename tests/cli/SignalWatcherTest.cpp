#include "cli/SignalWatcher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>

#include "platform/MainLoop.h"
#include "serviceclient/Transmission.h"

namespace {

// Signals become jobs on the main loop: SIGTERM and SIGINT stop, SIGUSR1 cancels.
TEST(SignalWatcherTest, TurnsSignalsIntoMainThreadJobs) {
  MainLoop loop;
  int stops = 0, cancels = 0;
  {
    SignalWatcher watcher(
        loop, [&] { ++stops; }, [&] { ++cancels; });
    ASSERT_EQ(::kill(::getpid(), SIGUSR1), 0);
    EXPECT_TRUE(loop.runUntil([&] { return cancels == 1; }, std::chrono::seconds(30)));
    EXPECT_FALSE(Transmission::stopping());  // a cancel leaves the exchanges alone
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    EXPECT_TRUE(loop.runUntil([&] { return stops == 1; }, std::chrono::seconds(30)));
    EXPECT_TRUE(Transmission::stopping());
    Transmission::setStopping(false);
    ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
    EXPECT_TRUE(loop.runUntil([&] { return stops == 2; }, std::chrono::seconds(30)));
  }
  EXPECT_EQ(cancels, 1);
  Transmission::setStopping(false);
  // The mask is back as it was: SIGUSR1 is not blocked any more.
  sigset_t now;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &now), 0);
  EXPECT_FALSE(sigismember(&now, SIGUSR1));
}

}  // namespace
