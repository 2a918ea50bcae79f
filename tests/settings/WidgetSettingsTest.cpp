/*
 * Tests how WidgetSettings and NoticeSettings load and save their per-account files inside a
 * temporary directory, which each test also makes the working directory. The helpers build
 * expected bytes: be32 gives a big-endian 32-bit number and text prefixes a string with its
 * length, the layout the saved widget file is compared against. Each test builds fresh settings
 * objects, saves them, then reads them back or inspects the raw file, and it also writes damaged
 * files directly.
 */
#include "settings/WidgetSettings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "settings/NoticeSettings.h"

namespace {

// Most significant byte first: be32(4) gives the bytes 00 00 00 04, and be32(0x7FFFFFFF) gives 7F
// FF FF FF.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
// text("id") is the four bytes 00 00 00 02 followed by "id"; text("") is four zero bytes.
std::string text(const std::string& s) { return be32(static_cast<std::uint32_t>(s.size())) + s; }

// Widget and notice settings: the two small per-account files.
class WidgetSettingsTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX in place, so pattern becomes the directory's name; the chdir makes
  // relative paths written by the code land inside it.
  void SetUp() override {
    char pattern[] = "/tmp/tessara-widget-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
  }
  // The old working directory is restored first, so the directory being removed is not the current
  // one.
  void TearDown() override {
    EXPECT_EQ(::chdir(oldCwd_.c_str()), 0);
    std::filesystem::remove_all(dir_);
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The parent is created first, because the account directory may not exist yet when a damaged
  // file is planted.
  static void write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::string dir_;
  std::string oldCwd_;
};

// Without a file, load succeeds and keeps the defaults. It writes no file but still creates the
// account directory.
TEST_F(WidgetSettingsTest, DefaultsWithoutFile) {
  WidgetSettings settings("acc", dir_);
  ASSERT_EQ(settings.load(), 0);
  EXPECT_TRUE(settings.getWidgetFlg());
  EXPECT_EQ(settings.getWidgetPos(), '1');
  EXPECT_EQ(settings.getUploadSetting(), '1');
  EXPECT_EQ(settings.getWidgetTheme(), '1');
  EXPECT_EQ(settings.getToFolderId(), "");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/acc/ORBWidgetSettings.dat"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/acc"));
}

TEST_F(WidgetSettingsTest, ByteLayoutAndFlagValues) {
  struct Case {
    bool flag;
    char stored;
  };
  // The flag is stored as '1' for true and '2' for false. The file holds the flag, the position,
  // the upload setting, the length-prefixed folder id, then the theme; the first case is "1",
  // "32", the 4-byte length 32, the 32-character id and "4".
  for (const Case c : {Case{true, '1'}, Case{false, '2'}}) {
    WidgetSettings settings("acc", dir_);
    settings.setWidgetFlg(c.flag);
    settings.setWidgetPos('3');
    settings.setUploadSetting('2');
    settings.setToFolderId("0123456789abcdef0123456789abcdef");
    settings.setWidgetTheme('4');
    ASSERT_EQ(settings.save(), 0);
    EXPECT_EQ(read(dir_ + "/acc/ORBWidgetSettings.dat"),
              std::string(1, c.stored) + "32" + text("0123456789abcdef0123456789abcdef") + "4");

    WidgetSettings loaded("acc", dir_);
    ASSERT_EQ(loaded.load(), 0);
    EXPECT_EQ(loaded.getWidgetFlg(), c.flag);
    EXPECT_EQ(loaded.getWidgetPos(), '3');
    EXPECT_EQ(loaded.getUploadSetting(), '2');
    EXPECT_EQ(loaded.getToFolderId(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(loaded.getWidgetTheme(), '4');
  }
}

TEST_F(WidgetSettingsTest, OnlyOneMeansOn) {
  for (char stored : {'0', '2', 'x'}) {
    // loadFromBytes parses bytes directly, so no account or directory is needed. Any stored flag
    // other than '1' reads as off.
    WidgetSettings settings("", "");
    ASSERT_EQ(settings.loadFromBytes(std::string(1, stored) + "11" + text("") + "1"), 0);
    EXPECT_FALSE(settings.getWidgetFlg()) << stored;
  }
}

// Each case is too short, has an over-long id, lacks the theme, or declares a length far beyond
// the data. load still returns 0, removes the file and resets every field to its default, which
// overwrites the position set to '9'.
TEST_F(WidgetSettingsTest, DamagedFileKeepsDefaults) {
  const std::string cases[] = {
      "",
      "123",
      "123" + text(std::string(33, 'f')) + "1",  // id longer than its array
      "123" + text("id"),                        // theme missing
      "123" + be32(0x7FFFFFFF),
  };
  for (const auto& bytes : cases) {
    WidgetSettings settings("acc", dir_);
    settings.setWidgetPos('9');
    write(dir_ + "/acc/ORBWidgetSettings.dat", bytes);
    EXPECT_EQ(settings.load(), 0);  // set aside (localfiles/DamagedFile)
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/acc/ORBWidgetSettings.dat"));
    EXPECT_EQ(settings.getWidgetPos(), '1');
    EXPECT_TRUE(settings.getWidgetFlg());
  }
}

TEST_F(WidgetSettingsTest, EmptyAccountIdUsesBaseDirectory) {
  WidgetSettings widget("", dir_);
  // A null account id, like the empty one given to WidgetSettings, puts the file straight into the
  // base directory with no account folder.
  NoticeSettings notice(static_cast<const char*>(nullptr), dir_);
  ASSERT_EQ(widget.save(), 0);
  ASSERT_EQ(notice.save(), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/ORBWidgetSettings.dat"));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/ORBNoticeSettings.dat"));
}

TEST_F(WidgetSettingsTest, NoticeSettingsRoundTrip) {
  NoticeSettings fresh("acc", dir_);
  ASSERT_EQ(fresh.load(), 0);
  EXPECT_TRUE(fresh.getUsageFlg());

  for (bool flag : {false, true}) {
    NoticeSettings settings("acc", dir_);
    settings.setUsageFlg(flag);
    ASSERT_EQ(settings.save(), 0);
    EXPECT_EQ(read(dir_ + "/acc/ORBNoticeSettings.dat"), flag ? "1" : "0");
    NoticeSettings loaded("acc", dir_);
    ASSERT_EQ(loaded.load(), 0);
    EXPECT_EQ(loaded.getUsageFlg(), flag);
  }

  // An empty notice file counts as damaged: load succeeds, and usage goes back to its default of
  // on even though false was set before.
  write(dir_ + "/acc/ORBNoticeSettings.dat", "");
  NoticeSettings damaged("acc", dir_);
  damaged.setUsageFlg(false);
  EXPECT_EQ(damaged.load(), 0);
  EXPECT_TRUE(damaged.getUsageFlg());
}

TEST_F(WidgetSettingsTest, SaveLeavesNoOldOrTmpBehind) {
  WidgetSettings settings("acc", dir_);
  ASSERT_EQ(settings.save(), 0);
  ASSERT_EQ(settings.save(), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/acc/ORBWidgetSettings.dat"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/acc/ORBWidgetSettings.tmp"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/acc/ORBWidgetSettings.old"));
}

}  // namespace
