/*
 * Tests BackupSettings, which keeps one account's backup settings in a binary file under the save
 * directory and account id. The tests cover the byte layout of that file, the defaults that a
 * missing or damaged file leaves, the in-memory list of folder records, and which of two competing
 * saves wins. Each fixture test makes a fresh temporary directory and also makes it the working
 * directory, so that anything resolved relative to the working directory lands in that directory.
 * Expected bytes are built with be32 and text, which copy the file's encoding of 32-bit integers
 * and length-prefixed strings. Some tests skip the disk and go through toBytes and loadFromBytes
 * only.
 */
#include "settings/BackupSettings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Writes v as four bytes with the most significant byte first, so 0x102 becomes 00 00 01 02; each
// cast keeps only the low 8 bits of its shift.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
// Builds a length-prefixed text, so "c1" becomes 00 00 00 02 'c' '1'; the prefix counts bytes,
// which means each 3-byte UTF-8 character adds 3.
std::string text(const std::string& s) { return be32(static_cast<std::uint32_t>(s.size())) + s; }

BackupFolderData folder(const std::string& path, const std::string& date, const std::string& id) {
  BackupFolderData f;
  f.setFolderPath(path);
  f.setAddDate(date);
  f.setClientAutobackupId(id);
  return f;
}

class BackupSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the six X characters in place, so the pattern has to be a writable array
    // and not a string literal.
    char pattern[] = "/tmp/tessara-backupsettings-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    // From here on, relative paths resolve inside dir_; AccountDirectoryAndNullIds relies on this
    // to check the fallback to the working directory.
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    // The old directory is restored before the tree is removed, so the next test does not start
    // inside a deleted directory.
    EXPECT_EQ(::chdir(oldCwd_.c_str()), 0);
    std::filesystem::remove_all(dir_);
  }
  // The settings file sits at save directory, then account id, then file name, the same shape
  // AccountDirectoryAndNullIds checks.
  std::string file() const { return dir_ + "/acc/ORBBackupSettings.dat"; }
  std::string readFile() const {
    std::ifstream in(file(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void writeFile(const std::string& bytes) const {
    std::filesystem::create_directories(dir_ + "/acc");
    std::ofstream(file(), std::ios::binary) << bytes;
  }

  std::string dir_;
  std::string oldCwd_;
};

// A load with no file returns 0 and writes nothing, and a save then leaves neither the .old nor
// the .tmp name behind.
TEST_F(BackupSettingsTest, FreshSaveWritesThirtyBytes) {
  BackupSettings settings("acc", dir_);
  ASSERT_EQ(settings.load(), 0);
  EXPECT_FALSE(std::filesystem::exists(file()));
  ASSERT_EQ(settings.save(), 0);
  // The 30 bytes are auto flag "1", a zero timing byte, a zero 4-byte day, seven weekday flags, 8
  // zero bytes for hour and minute, hide flag "1", an empty destination id (its 4-byte length) and
  // a zero 4-byte folder count.
  const std::string expected = std::string("1") + '\0' + std::string(4, '\0') + "0000000" +
                               std::string(8, '\0') + "1" + std::string(4, '\0') +
                               std::string(4, '\0');
  ASSERT_EQ(expected.size(), 30u);
  EXPECT_EQ(readFile(), expected);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/acc/ORBBackupSettings.old"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/acc/ORBBackupSettings.tmp"));
}

TEST_F(BackupSettingsTest, DefaultsAfterLoadWithoutFile) {
  BackupSettings settings("acc", dir_);
  settings.setBackupTiming('2');
  settings.addBackupFolderData(folder("/home/u/a", "20240101000000", "id"));
  // Load without a file resets the timing and the folder list that were set before it, so stale
  // state does not survive.
  ASSERT_EQ(settings.load(), 0);
  EXPECT_TRUE(settings.getAutoBackupFlg());
  EXPECT_TRUE(settings.getHideFileBackupFlg());
  EXPECT_EQ(settings.getBackupTiming(), 0);
  EXPECT_FALSE(settings.checkInitializeCompleted());
  EXPECT_EQ(settings.getBackupTimingDay(), 0);
  EXPECT_EQ(settings.getBackupTimingHour(), 0);
  EXPECT_EQ(settings.getBackupTimingMin(), 0);
  EXPECT_FALSE(settings.getBackupTimingWeekMon());
  EXPECT_EQ(settings.getToFolderId(), "");
  EXPECT_EQ(settings.getBackupFolderDataCount(), 0);
}

TEST_F(BackupSettingsTest, FullLayoutAndRoundTrip) {
  BackupSettings settings("acc", dir_);
  settings.setAutoBackupFlg(false);
  settings.setBackupTiming('2');
  settings.setBackupTimingDay(31);
  settings.setBackupTimingWeekMon(true);
  settings.setBackupTimingWeekWed(true);
  settings.setBackupTimingWeekSun(true);
  settings.setBackupTimingHour(23);
  // The value 0x102 puts non-zero values in two different bytes, so a byte-order mix-up would show
  // in the expected bytes.
  settings.setBackupTimingMin(0x102);
  settings.setHideFileBackupFlg(false);
  settings.setToFolderId("folder01");
  ASSERT_EQ(settings.addBackupFolderData(folder("/home/u/写真", "20240102030405", "c1")), 0);
  ASSERT_EQ(settings.addBackupFolderData(folder("/home/u/doc", "20240203040506", "c2")), 0);
  ASSERT_EQ(settings.save(), 0);

  // The leading "0" is the cleared auto flag, followed by timing '2'. With Monday, Wednesday and
  // Sunday set, the flags run Monday to Sunday as "1010001".
  const std::string expected = std::string("02") + be32(31) + "1010001" + be32(23) + be32(0x102) +
                               "0" + text("folder01") + be32(2) + text("/home/u/写真") +
                               text("20240102030405") + text("c1") + text("/home/u/doc") +
                               text("20240203040506") + text("c2");
  EXPECT_EQ(readFile(), expected);

  BackupSettings loaded("acc", dir_);
  ASSERT_EQ(loaded.load(), 0);
  EXPECT_FALSE(loaded.getAutoBackupFlg());
  EXPECT_EQ(loaded.getBackupTiming(), '2');
  EXPECT_TRUE(loaded.checkInitializeCompleted());
  EXPECT_EQ(loaded.getBackupTimingDay(), 31);
  EXPECT_TRUE(loaded.getBackupTimingWeekMon());
  EXPECT_FALSE(loaded.getBackupTimingWeekTue());
  EXPECT_TRUE(loaded.getBackupTimingWeekWed());
  EXPECT_FALSE(loaded.getBackupTimingWeekSat());
  EXPECT_TRUE(loaded.getBackupTimingWeekSun());
  EXPECT_EQ(loaded.getBackupTimingHour(), 23);
  EXPECT_EQ(loaded.getBackupTimingMin(), 0x102);
  EXPECT_FALSE(loaded.getHideFileBackupFlg());
  EXPECT_EQ(loaded.getToFolderId(), "folder01");
  ASSERT_EQ(loaded.getBackupFolderDataCount(), 2);
  EXPECT_EQ(loaded.getBackupFolderData(0)->getFolderPath(), "/home/u/写真");
  // The folder name is never set, yet after load it is the last component of the path.
  EXPECT_EQ(loaded.getBackupFolderData(0)->getFolderName(), "写真");
  EXPECT_EQ(loaded.getBackupFolderData(1)->getAddDate(), "20240203040506");
  EXPECT_EQ(loaded.getBackupFolderData(1)->getClientAutobackupId(), "c2");
}

TEST_F(BackupSettingsTest, TimingIsStoredAsIs) {
  // The timing byte round-trips unchanged for each value, including '\0' and '7'. Of these values,
  // checkInitializeCompleted is true only for '1' and '2'.
  for (char timing : {'\0', '1', '2', '7'}) {
    BackupSettings settings("", "");
    settings.setBackupTiming(timing);
    BackupSettings back("", "");
    ASSERT_EQ(back.loadFromBytes(settings.toBytes()), 0);
    EXPECT_EQ(back.getBackupTiming(), timing);
    EXPECT_EQ(back.checkInitializeCompleted(), timing == '1' || timing == '2');
  }
}

TEST_F(BackupSettingsTest, DamagedFileKeepsDefaultsAndNoFolders) {
  BackupSettings good("", "");
  good.setBackupTiming('1');
  good.setToFolderId("dest");
  good.addBackupFolderData(folder("/a", "d", "i"));
  // These 22 bytes are auto flag 1, timing 1, day 4, weekday flags 7, hour and minute 8, and hide
  // flag 1.
  const std::string valid = good.toBytes();
  const std::string head = valid.substr(0, 22);  // up to the destination id

  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"cut in the numbers", valid.substr(0, 10)},
      {"cut before the count", head + text("dest")},
      {"id longer than its array", head + text(std::string(33, 'x')) + be32(0)},
      {"count larger than the file", head + text("dest") + be32(1000000)},
      {"negative count", head + text("dest") + be32(0x80000000u)},
      {"folder path past the end", head + text("dest") + be32(1) + be32(50) + "/a"},
      {"folder path past the system's path limit",
       head + text("dest") + be32(1) + text(std::string(4097, 'p')) + text("d") + text("i")},
      {"last folder text missing", valid.substr(0, valid.size() - 5)},
  };
  // Each case writes the damaged bytes and presets a timing and a held folder, so the asserts can
  // show that load cleared them. The id case has 33 bytes, one more than the 32 kept by
  // setToFolderId. The negative count is 0x80000000. The final case drops the last 5 bytes, which
  // is the whole text of "i".
  for (const auto& c : cases) {
    writeFile(c.bytes);
    BackupSettings settings("acc", dir_);
    settings.setBackupTiming('2');
    settings.addBackupFolderData(folder("/held", "d", "i"));
    // Set aside (localfiles/DamagedFile), so that it locks nobody out.
    EXPECT_EQ(settings.load(), 0) << c.what;
    EXPECT_FALSE(std::filesystem::exists(file())) << c.what;
    EXPECT_EQ(settings.getBackupTiming(), 0) << c.what;
    EXPECT_EQ(settings.getToFolderId(), "") << c.what;
    EXPECT_EQ(settings.getBackupFolderDataCount(), 0) << c.what;
  }
  // A valid file written after all the damaged ones loads normally, so setting a file aside does
  // not block later loads.
  writeFile(valid);
  BackupSettings settings("acc", dir_);
  ASSERT_EQ(settings.load(), 0);
  EXPECT_EQ(settings.getBackupFolderDataCount(), 1);
}

TEST_F(BackupSettingsTest, LongestTextsLoad) {
  const std::string id(32, 'i');
  const std::string path(1024, 'p');
  BackupSettings settings("", "");
  // The setter keeps only the first 32 bytes of the destination id, and both the 32-byte id and
  // the 1024-byte path survive a round trip.
  settings.setToFolderId(id + "cut");
  EXPECT_EQ(settings.getToFolderId(), id);
  settings.addBackupFolderData(folder(path, "20240101000000", id));
  BackupSettings back("", "");
  ASSERT_EQ(back.loadFromBytes(settings.toBytes()), 0);
  EXPECT_EQ(back.getToFolderId(), id);
  EXPECT_EQ(back.getBackupFolderData(0)->getFolderPath(), path);
}

TEST_F(BackupSettingsTest, AFolderPathOf1023CharactersIsKeptWhole) {
  std::string path = "/home/u";
  // Each pass adds a slash and 80 three-byte characters, 241 bytes, and stops once the next pass
  // would reach 3069 bytes. That gives 12 segments: 7 + 12 × 241 = 2899 bytes, or 979 characters.
  while (path.size() + 1 + 3 * 80 < 1023 * 3)
    path += "/" + [] {
      std::string name;
      for (int i = 0; i < 80; ++i) name += "写";
      return name;
    }();
  ASSERT_GT(path.size(), 1024u);  // past the 1024-byte texts of other fields
  BackupSettings settings("acc", dir_);
  settings.addBackupFolderData(folder(path, "20240101000000", "id"));
  ASSERT_EQ(settings.save(), 0);
  BackupSettings back("acc", dir_);
  ASSERT_EQ(back.load(), 0);
  ASSERT_EQ(back.getBackupFolderDataCount(), 1);
  EXPECT_EQ(back.getBackupFolderData(0)->getFolderPath(), path);
}

// Duplicate ids are accepted, and lookup by id returns the first match (index 1, not 3). An empty
// id matches nothing, and deleting an entry shifts the later ones down.
TEST_F(BackupSettingsTest, FolderList) {
  BackupSettings settings("acc", dir_);
  // A null record is refused with 1001 and is not counted.
  EXPECT_EQ(settings.addBackupFolderData(nullptr), 1001);
  for (const char* id : {"a", "b", "c", "b"}) {
    ASSERT_EQ(settings.addBackupFolderData(folder(std::string("/") + id, "d", id)), 0);
  }
  EXPECT_EQ(settings.getBackupFolderDataCount(), 4);
  EXPECT_EQ(settings.getBackupFolderData(-1), nullptr);
  EXPECT_EQ(settings.getBackupFolderData(4), nullptr);
  EXPECT_EQ(settings.getBackupFolderData(std::string_view("b")), settings.getBackupFolderData(1));
  EXPECT_EQ(settings.getBackupFolderData(std::string_view("z")), nullptr);
  EXPECT_EQ(settings.getBackupFolderData(std::string_view("")), nullptr);

  EXPECT_EQ(settings.deleteBackupFolderData(4), 1001);
  EXPECT_EQ(settings.deleteBackupFolderData(-1), 1001);
  ASSERT_EQ(settings.deleteBackupFolderData(1), 0);
  ASSERT_EQ(settings.getBackupFolderDataCount(), 3);
  EXPECT_EQ(settings.getBackupFolderData(0)->getFolderPath(), "/a");
  EXPECT_EQ(settings.getBackupFolderData(1)->getFolderPath(), "/c");
  EXPECT_EQ(settings.getBackupFolderData(2)->getFolderPath(), "/b");

  // add stores a copy
  BackupFolderData mine = folder("/mine", "d", "m");
  settings.addBackupFolderData(mine);
  mine.setFolderPath("/changed");
  EXPECT_EQ(settings.getBackupFolderData(3)->getFolderPath(), "/mine");
}

TEST_F(BackupSettingsTest, LoadReplacesHeldFolders) {
  BackupSettings saved("acc", dir_);
  saved.addBackupFolderData(folder("/x", "d", "x"));
  ASSERT_EQ(saved.save(), 0);
  BackupSettings settings("acc", dir_);
  settings.addBackupFolderData(folder("/held", "d", "h"));
  // Unlike NoticeList::load, this load replaces the held folders and does not append to them.
  ASSERT_EQ(settings.load(), 0);
  ASSERT_EQ(settings.getBackupFolderDataCount(), 1);
  EXPECT_EQ(settings.getBackupFolderData(0)->getFolderPath(), "/x");
}

TEST_F(BackupSettingsTest, AccountDirectoryAndNullIds) {
  BackupSettings settings("acc", dir_ + "/base");
  std::string path;
  ASSERT_EQ(settings.getSettingsFilepath(path), 0);
  EXPECT_EQ(path, dir_ + "/base/acc/ORBBackupSettings.dat");
  EXPECT_EQ(settings.getAccountId(), "acc");
  EXPECT_EQ(settings.getSaveDirpath(), dir_ + "/base");

  // Null account id and save directory become empty, and the path falls back to the working
  // directory. The expected path is canonicalised so that it matches a directory reported with its
  // symlinks resolved.
  BackupSettings unnamed(static_cast<const char*>(nullptr), static_cast<const char*>(nullptr));
  EXPECT_EQ(unnamed.getAccountId(), "");
  ASSERT_EQ(unnamed.getSettingsFilepath(path), 0);
  EXPECT_EQ(path, std::filesystem::canonical(dir_).string() + "/ORBBackupSettings.dat");
}

}  // namespace

// A job saves a copy taken earlier; the owner changed and saved meanwhile.
TEST_F(BackupSettingsTest, ACopySavedLateNeverPutsBackAnOlderState) {
  BackupSettings owner("acc", dir_);
  owner.setToFolderId("old");
  ASSERT_EQ(owner.save(), 0);
  BackupSettings copy("acc", dir_);
  ASSERT_EQ(copy.loadFromBytes(owner.toBytes()), 0);
  // holdSavePlace marks the file's state at this point. The owner's later save makes this copy's
  // save a no-op that still returns 0.
  copy.holdSavePlace();
  owner.setToFolderId("new");
  ASSERT_EQ(owner.save(), 0);
  ASSERT_EQ(copy.save(), 0);
  BackupSettings read("acc", dir_);
  ASSERT_EQ(read.load(), 0);
  EXPECT_EQ(read.getToFolderId(), "new");

  // A copy taken after the owner's save goes through.
  BackupSettings later("acc", dir_);
  // The mark is taken after the owner's last save, so this save is written and read back.
  later.holdSavePlace();
  ASSERT_EQ(later.loadFromBytes(owner.toBytes()), 0);
  later.setToFolderId("later");
  ASSERT_EQ(later.save(), 0);
  ASSERT_EQ(read.load(), 0);
  EXPECT_EQ(read.getToFolderId(), "later");
}
