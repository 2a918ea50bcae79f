#include "server/LoginThrottle.h"

#include <gtest/gtest.h>

namespace {
constexpr int64_t kStart = 1000;

// Fails `count` times in a row for login id and address, each as soon as it is let through.
int64_t failAsSoonAsAllowed(LoginThrottle& throttle, const std::string& id,
                            const std::string& address, int count, int64_t now) {
  for (int i = 0; i < count; ++i) {
    for (int64_t wait; (wait = throttle.begin(id, address, now)) > 0;) now += wait;
    throttle.end(id, address, false, now);
  }
  return now;
}

TEST(LoginThrottleTest, DelaysGrowPastTheFreeFailuresUpToALockout) {
  LoginThrottle throttle;
  int64_t now = kStart;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(throttle.begin("alice", "10.0.0.9", now), 0);
    throttle.end("alice", "10.0.0.9", false, now);
  }
  // Third failure: 1 s, then 2, 4, 8 ...
  std::vector<int64_t> waits;
  for (int i = 0; i < 6; ++i) {
    int64_t wait = throttle.begin("alice", "10.0.0.9", now);
    waits.push_back(wait);
    now += wait;
    ASSERT_EQ(throttle.begin("alice", "10.0.0.9", now), 0);
    throttle.end("alice", "10.0.0.9", false, now);
  }
  EXPECT_EQ(waits, (std::vector<int64_t>{1, 2, 4, 8, 16, 32}));
  EXPECT_EQ(throttle.begin("alice", "10.0.0.9", now), 60);
  now += 60;
  ASSERT_EQ(throttle.begin("alice", "10.0.0.9", now), 0);
  throttle.end("alice", "10.0.0.9", false, now);
  // The tenth failure locks the key out for five minutes.
  EXPECT_EQ(throttle.begin("alice", "10.0.0.9", now), 300);
  EXPECT_EQ(throttle.begin("alice", "10.0.0.9", now + 299), 1);
  EXPECT_EQ(throttle.begin("alice", "10.0.0.9", now + 300), 0);
}

TEST(LoginThrottleTest, TheOwnersAddressIsNotKeptOutByGuessesFromElsewhere) {
  LoginThrottle throttle;
  ASSERT_EQ(throttle.begin("alice", "owner", kStart), 0);
  throttle.end("alice", "owner", true, kStart);
  int64_t now = failAsSoonAsAllowed(throttle, "alice", "guesser", 12, kStart);
  EXPECT_GT(throttle.begin("alice", "guesser", now), 0);
  EXPECT_GT(throttle.begin("alice", "new-place", now), 0);  // the login id is slowed down
  EXPECT_GT(throttle.begin("bob", "guesser", now), 0);      // and so is the address
  EXPECT_EQ(throttle.begin("alice", "owner", now), 0);
  throttle.end("alice", "owner", true, now);
  EXPECT_EQ(throttle.begin("carol", "elsewhere", now), 0);
  throttle.end("carol", "elsewhere", true, now);
}

TEST(LoginThrottleTest, FailuresAreForgottenAfterAQuarterOfAnHour) {
  LoginThrottle throttle;
  int64_t now = failAsSoonAsAllowed(throttle, "alice", "a", 5, kStart);
  EXPECT_GT(throttle.begin("alice", "a", now), 0);
  now += 901;
  EXPECT_EQ(throttle.begin("alice", "a", now), 0);
  throttle.end("alice", "a", false, now);
  EXPECT_EQ(throttle.begin("alice", "a", now), 0);  // one failure after a fresh start is free
}

TEST(LoginThrottleTest, PastTheFreeFailuresGuessesAreCheckedOneAtATime) {
  LoginThrottle throttle;
  int64_t now = failAsSoonAsAllowed(throttle, "alice", "a", 2, kStart);
  ASSERT_EQ(throttle.begin("alice", "a", now), 0);  // third, in flight
  EXPECT_EQ(throttle.begin("alice", "a", now), 1);  // a fourth beside it waits
  throttle.cancel("alice", "a");
  EXPECT_EQ(throttle.begin("alice", "a", now), 0);
}
}  // namespace
