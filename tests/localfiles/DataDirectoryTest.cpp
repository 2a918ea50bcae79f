/*
 * Tests DataDirectory: resolving the data directory from an explicit path or from XDG_DATA_HOME
 * and HOME, and making paths absolute against a base. It also tests entering the directory, which
 * creates missing levels with mode 0700 and changes the working directory into it. ScopedEnv sets
 * variables for each case, and the fixture restores the working directory and removes its
 * temporary tree.
 */
#include "localfiles/DataDirectory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The previous value is saved before any change so the destructor can put it back; a null
    // value unsets the variable.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Empty when the variable was unset at construction, so the destructor unsets it again.
  std::optional<std::string> old_;
};

class DataDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    // mkdtemp fills in the X's in place, so pattern holds the created directory's name afterwards.
    char pattern[] = "/tmp/tessara-datadir-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  static mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type.
    return st.st_mode & 07777;
  }

  fs::path previous_;
  std::string root_;
};

TEST_F(DataDirectoryTest, ResolvesTheNamedDirectoryElseTheXdgDefault) {
  struct Case {
    std::optional<std::string> given;
    const char* xdg;
    const char* home;
    std::string expected;
  };
  // A non-empty given path wins and is made absolute against "/start" with slashes collapsed. An
  // empty or absent one falls back to XDG_DATA_HOME with a fixed last component, or to
  // HOME/.local/share when that variable is empty or unset. A relative XDG value is also resolved
  // against "/start".
  const Case cases[] = {
      {std::string("/srv//data/"), "/x", "/h", "/srv/data"},
      {std::string("rel/dir"), "/x", "/h", "/start/rel/dir"},
      {std::string(""), "/x/", "/h", "/x/tessara"},
      {std::nullopt, "/x", "/h", "/x/tessara"},
      {std::nullopt, "", "/h", "/h/.local/share/tessara"},
      {std::nullopt, nullptr, "/h", "/h/.local/share/tessara"},
      {std::nullopt, "relxdg", "/h", "/start/relxdg/tessara"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(DataDirectory::resolve(c.given, "/start"), c.expected);
  }
}

TEST_F(DataDirectoryTest, AbsolutePathDropsRepeatedAndTrailingSlashes) {
  EXPECT_EQ(DataDirectory::absolutePath("", "/base"), "");
  EXPECT_EQ(DataDirectory::absolutePath("a//b/", "/base/"), "/base/a/b");
  EXPECT_EQ(DataDirectory::absolutePath("/", "/base"), "/");
  EXPECT_EQ(DataDirectory::absolutePath("//x", "/base"), "/x");
}

TEST_F(DataDirectoryTest, EnterCreatesPrivateDirectoriesAndMovesIntoThem) {
  const mode_t oldMask = ::umask(0);  // a permissive umask must not widen the directory
  const std::string dir = root_ + "/a/b/tessara";
  std::string entered;
  const int rc = DataDirectory::enter(dir, entered);
  ::umask(oldMask);
  ASSERT_EQ(rc, 0);
  // entered is the canonical path, the same as the new working directory.
  EXPECT_EQ(entered, fs::canonical(dir).string());
  EXPECT_EQ(fs::current_path().string(), entered);
  // Both the leaf and the intermediate directory get 0700, despite the umask of 0.
  EXPECT_EQ(modeOf(dir), 0700u);
  EXPECT_EQ(modeOf(root_ + "/a"), 0700u);
}

TEST_F(DataDirectoryTest, EnterKeepsTheModeOfAnExistingDirectory) {
  const std::string dir = root_ + "/shared";
  fs::create_directory(dir);
  ::chmod(dir.c_str(), 0750);
  std::string entered;
  ASSERT_EQ(DataDirectory::enter(dir, entered), 0);
  // An existing directory is entered as it is; its 0750 is not tightened.
  EXPECT_EQ(modeOf(dir), 0750u);
}

TEST_F(DataDirectoryTest, EnterFailsWith1203BelowAFile) {
  std::ofstream(root_ + "/file") << "x";
  std::string entered = "unchanged";
  // Entering fails with 1203 whether the file is the directory itself or lies on its path, and
  // entered and the working directory stay unchanged.
  EXPECT_EQ(DataDirectory::enter(root_ + "/file/tessara", entered), 1203);
  EXPECT_EQ(DataDirectory::enter(root_ + "/file", entered), 1203);
  EXPECT_EQ(entered, "unchanged");
  EXPECT_EQ(fs::current_path(), previous_);
}

}  // namespace
