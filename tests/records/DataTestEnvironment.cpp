#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Records log their refusals to "ORB.log" in the working directory; the whole program runs in
// a directory of its own so that no test leaves a log behind.
class DataTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/tessara-datatests-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    if (::chdir(oldCwd_.c_str()) != 0) return;
    std::filesystem::remove_all(dir_);
  }

 private:
  std::string dir_;
  std::string oldCwd_;
};

// GoogleTest takes ownership of the environment.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new DataTestEnvironment);

}  // namespace
