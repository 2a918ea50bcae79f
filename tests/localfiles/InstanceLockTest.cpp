/*
 * Tests InstanceLock, a per-directory lock kept in the file kFileName. acquire takes the lock and
 * writes the process id, and another instance in the same process is refused. Leaving the holder's
 * scope releases the lock and empties the file. The static holder reports a live holder's id or 0,
 * and non-regular lock files and missing directories make acquire fail with 1101.
 */
#include "localfiles/InstanceLock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    char pattern[] = "/tmp/tessara-lock-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);  // a refused lock is logged to the working directory
  }
  void TearDown() override {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string lockFileText() const {
    std::ifstream in(dir_ + "/" + InstanceLock::kFileName);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path previous_;
  std::string dir_;
};

TEST_F(InstanceLockTest, OneHolderAtATimeWhoseIdIsInTheFile) {
  // There is no lock file yet, so holder is 0.
  EXPECT_EQ(InstanceLock::holder(dir_), 0);
  {
    InstanceLock first(dir_);
    ASSERT_EQ(first.acquire(), 0);
    EXPECT_TRUE(first.held());
    EXPECT_EQ(first.acquire(), 0);  // taking it again is a no-op
    // The file holds the decimal process id followed by a newline.
    EXPECT_EQ(lockFileText(), std::to_string(::getpid()) + "\n");
    EXPECT_EQ(InstanceLock::holder(dir_), ::getpid());

    InstanceLock second(dir_);
    // A second object in the same process is refused with 9007, even though the process already
    // holds the lock.
    EXPECT_EQ(second.acquire(), 9007);
    EXPECT_FALSE(second.held());
  }
  // Released: the file stays, emptied, and the next holder gets it.
  EXPECT_TRUE(fs::exists(dir_ + "/" + InstanceLock::kFileName));
  EXPECT_EQ(lockFileText(), "");
  EXPECT_EQ(InstanceLock::holder(dir_), 0);
  InstanceLock next(dir_);
  EXPECT_EQ(next.acquire(), 0);
}

TEST_F(InstanceLockTest, AStaleIdWithoutAHolderCountsAsFree) {
  // An id left in the file does not count when nothing holds the lock, so holder reads 0.
  std::ofstream(dir_ + "/" + InstanceLock::kFileName) << "12345\n";
  EXPECT_EQ(InstanceLock::holder(dir_), 0);
}

// A FIFO in the lock file's place blocked every command, status included, for ever.
TEST_F(InstanceLockTest, ALockFileThatIsNoRegularFileIsRefusedAtOnce) {
  const std::string lock = dir_ + "/" + InstanceLock::kFileName;
  for (const char* kind : {"fifo", "link to /dev/zero"}) {
    SCOPED_TRACE(kind);
    fs::remove(lock);
    if (std::string(kind) == "fifo") {
      ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    } else {
      fs::create_symlink("/dev/zero", lock);
    }
    // For both kinds, holder returns 0 and acquire fails with 1101 rather than blocking or reading
    // without end.
    EXPECT_EQ(InstanceLock::holder(dir_), 0);
    InstanceLock instance(dir_);
    EXPECT_EQ(instance.acquire(), 1101);
    EXPECT_FALSE(instance.held());
  }
}

TEST_F(InstanceLockTest, MissingDirectoryIs1101) {
  InstanceLock lock(dir_ + "/missing");
  // A lock in a missing directory fails with 1101 and leaves held false.
  EXPECT_EQ(lock.acquire(), 1101);
  EXPECT_FALSE(lock.held());
}

}  // namespace
