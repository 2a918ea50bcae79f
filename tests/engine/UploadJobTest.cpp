/*
 * Tests UploadJob::run against a fake service that records each upload as destination, path and
 * the tags joined by commas. run sends the paths in order and calls the optional callback after
 * each one. A failing path's code stops the paths after it, and a path skipped for its name yields
 * 8030 only once every path has been tried. Cancellation is read through the shared atomic flag,
 * and when it is set no further path is sent.
 */
#include "engine/UploadJob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "support/FakeAccountService.h"
#include "support/LibsFakes.h"

namespace {

class UploadJobTest : public ::testing::Test {
 protected:
  libs_test::TempDir dir_;  // the log goes here
  FakeAccountService service_;
  // Passed to run by reference, so setting it during the run stops the paths still to come.
  std::atomic<bool> cancel_{false};
};

// An empty destination is replaced by "my", and that value is written back into the caller's
// string. Tags are joined with commas, and their spaces are kept.
TEST_F(UploadJobTest, WithoutDestinationTheOwnFolderIsUsedAndKept) {
  std::string to;
  std::vector<std::string> done;
  ASSERT_EQ(
      UploadJob::run(service_, "session-1", to, {"/h/a", "/h/b"}, {" x ", "y"}, cancel_,
                     [&](const std::string& path, const std::string&) { done.push_back(path); }),
      0);
  EXPECT_EQ(to, "my");
  EXPECT_EQ(service_.uploaded, (std::vector<std::string>{"my|/h/a| x ,y", "my|/h/b| x ,y"}));
  EXPECT_EQ(done, (std::vector<std::string>{"/h/a", "/h/b"}));
}

// The failing path is still recorded as sent, but "/h/c" never is, and the service's code 1301
// becomes run's result.
TEST_F(UploadJobTest, AFailureStopsThePathsThatFollow) {
  std::string to = "dest";
  service_.failingPath = "/h/b";
  service_.uploadCode = 1301;
  EXPECT_EQ(UploadJob::run(service_, "session-1", to, {"/h/a", "/h/b", "/h/c"}, {}, cancel_), 1301);
  EXPECT_EQ(service_.uploaded, (std::vector<std::string>{"dest|/h/a|", "dest|/h/b|"}));
}

// Both paths reach the service, so the skip does not stop the run, and 8030 is returned at the
// end.
TEST_F(UploadJobTest, AFolderLeftOutForItsNameEndsWith8030AfterEveryPath) {
  std::string to = "dest";
  EXPECT_EQ(UploadJob::run(service_, "session-1", to, {"/h/skipme", "/h/c"}, {}, cancel_), 8030);
  EXPECT_EQ(service_.uploaded.size(), 2u);
}

// Setting the flag from the first path's callback stops the second path. A cancelled run returns
// 0, not an error code.
TEST_F(UploadJobTest, ACancelledJobSendsNothingMore) {
  std::string to = "dest";
  int calls = 0;
  EXPECT_EQ(UploadJob::run(service_, "session-1", to, {"/h/a", "/h/b"}, {}, cancel_,
                           [&](const std::string&, const std::string&) {
                             ++calls;
                             cancel_.store(true);  // logout during the first path
                           }),
            0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(service_.uploaded.size(), 1u);
}

}  // namespace
