/*
 * Tests getSettingsFilepath, which builds a settings file path from a base directory, an optional
 * account directory and a file name, and creates the directories it needs. It returns 0 on
 * success, 1001 for refused arguments and 1203 when a directory cannot be made, and clears the
 * output on either failure. A fixture runs each test in a new temporary working directory, so an
 * empty base resolves there, and then removes that directory.
 */
#include "localfiles/SettingsPath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class SettingsPathTest : public ::testing::Test {
 protected:
  // Remembers the old working directory so that TearDown can step back out before it deletes the
  // temporary one.
  void SetUp() override {
    char pattern[] = "/tmp/tessara-settingspath-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
  }
  // Leaves the directory first, so remove_all never deletes the directory the process is standing
  // in.
  void TearDown() override {
    EXPECT_EQ(::chdir(oldCwd_.c_str()), 0);
    std::filesystem::remove_all(dir_);
  }
  // stat fails on a missing path, so a missing path counts as not a directory, just like a plain
  // file does.
  static bool isDir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  std::string dir_;
  std::string oldCwd_;
};

}  // namespace

TEST_F(SettingsPathTest, PerAccountUnderSaveDirCreatesBoth) {
  std::string out;
  std::string base = dir_ + "/save";
  // Neither "save" nor "save/acc1" exists yet, so this call has to create both levels.
  ASSERT_EQ(getSettingsFilepath(out, base, "acc1", true, "ORBBackupSettings.dat"), 0);
  EXPECT_EQ(out, base + "/acc1/ORBBackupSettings.dat");
  EXPECT_TRUE(isDir(base + "/acc1"));
  // A second call finds them in place.
  ASSERT_EQ(getSettingsFilepath(out, base, "acc1", true, "ORBBackupSettings.dat"), 0);
  EXPECT_EQ(out, base + "/acc1/ORBBackupSettings.dat");
}

TEST_F(SettingsPathTest, EmptySaveDirUsesRealWorkingDirectory) {
  // The function reports the real working directory, so the expected value comes from canonical,
  // which resolves any symbolic link in the temporary path.
  std::string real = std::filesystem::canonical(dir_).string();
  std::string out;
  ASSERT_EQ(getSettingsFilepath(out, "", "acc", true, "ORBReadNotice.dat"), 0);
  EXPECT_EQ(out, real + "/acc/ORBReadNotice.dat");
  // With per-account set to false and an empty account, the file sits directly in the working
  // directory.
  ASSERT_EQ(getSettingsFilepath(out, "", "", false, "ORBLoginSettings.dat"), 0);
  EXPECT_EQ(out, real + "/ORBLoginSettings.dat");
}

TEST_F(SettingsPathTest, NotPerAccountUsesBase) {
  std::string out;
  ASSERT_EQ(getSettingsFilepath(out, dir_ + "/b", "acc", false, "ORBConnectSettings.dat"), 0);
  EXPECT_EQ(out, dir_ + "/b/ORBConnectSettings.dat");
  // When per-account is false, the account name is ignored and no directory is made for it.
  EXPECT_FALSE(isDir(dir_ + "/b/acc"));
}

TEST_F(SettingsPathTest, RefusesBadArguments) {
  for (const std::string& account :
       std::vector<std::string>{".", "..", "a/b", "../x", std::string("a\0b", 3)}) {
    std::string out = "stale";
    EXPECT_EQ(getSettingsFilepath(out, dir_, account, true, "f.dat"), 1001) << account;
    EXPECT_EQ(out, "");
  }
  std::string out = "stale";
  EXPECT_EQ(getSettingsFilepath(out, dir_, "acc", true, nullptr), 1001);
  EXPECT_EQ(out, "");
}

TEST_F(SettingsPathTest, DirectoryThatCannotBeMadeGives1203) {
  std::string out = "stale";
  // Two directory levels are missing here, and the function does not create both of them.
  EXPECT_EQ(getSettingsFilepath(out, dir_ + "/missing/deeper", "acc", true, "f.dat"), 1203);
  EXPECT_EQ(out, "");
  // A plain file where the account directory should be.
  ASSERT_TRUE(std::filesystem::create_directory(dir_ + "/base"));
  {
    // A regular file named "acc" sits where the account directory should go, so the directory
    // cannot be created there.
    std::FILE* f = std::fopen((dir_ + "/base/acc").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  EXPECT_EQ(getSettingsFilepath(out, dir_ + "/base", "acc", true, "f.dat"), 1203);
  EXPECT_EQ(out, "");
}
