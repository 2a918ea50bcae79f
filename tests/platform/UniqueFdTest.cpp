/*
 * Tests UniqueFd, which owns one file descriptor. A move hands the descriptor over and leaves the
 * source invalid, and only the last owner closes it when its scope ends. reset closes the old
 * descriptor, release gives it up without closing it, and close on an empty holder returns 0.
 */
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace {

// F_GETFD fails on a descriptor number that is not open, so it shows whether a close has happened.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFdTest, ClosesOnceWhoeverOwnsItLast) {
  int raw = -1;
  {
    UniqueFd first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    raw = first.get();
    ASSERT_TRUE(first.valid());
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), raw);
    UniqueFd third;
    third = std::move(second);
    EXPECT_TRUE(isOpen(raw));
  }
  EXPECT_FALSE(isOpen(raw));
}

TEST(UniqueFdTest, ResetReleaseAndClose) {
  UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int old = fd.get();
  fd.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  // The new descriptor was opened while the old one was still open, so it cannot reuse the old
  // number.
  EXPECT_NE(fd.get(), old);  // opened while the old one was still held
  EXPECT_FALSE(isOpen(old));

  const int kept = fd.release();
  EXPECT_FALSE(fd.valid());
  EXPECT_TRUE(isOpen(kept));
  // After release nothing is held, so close has nothing to shut and still reports success.
  EXPECT_EQ(fd.close(), 0);  // nothing held

  UniqueFd again(kept);
  EXPECT_EQ(again.close(), 0);
  EXPECT_FALSE(isOpen(kept));
  EXPECT_FALSE(again.valid());
}

}  // namespace
