/*
 * Tests the binary file that holds the next automatic-backup due time and its folder list, stored
 * per account under the working directory. The fixture moves into a fresh temporary directory with
 * the zone set to Asia/Tokyo, and afterwards it restores the directory, the zone and the save
 * fault hook. Expected bytes are built by hand: a flag character, five big-endian 32-bit timing
 * fields, a big-endian folder count, then each folder's path and add date as length-prefixed
 * strings. The tests round-trip these bytes, read damaged or missing files as an enabled schedule
 * due long ago, force a failed rename, and build the file from backup settings.
 */
#include "schedule/AutobackupNextSchedule.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "foundation/Common.h"
#include "localfiles/SafeSave.h"
#include "schedule/Schedule.h"
#include "settings/BackupSettings.h"

namespace {

// Writes v as four bytes, most significant first; for example, 2027 (0x7EB) becomes 00 00 07 EB.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
// Length-prefixed string: the byte count goes first as be32, so a path of multibyte UTF-8
// characters carries its byte length, not its character count.
std::string text(const std::string& s) { return be32(static_cast<std::uint32_t>(s.size())) + s; }

// Converts a UTC calendar time to epoch seconds with timegm, which does not depend on the TZ the
// fixture sets.
long long utc(int y, int mo, int d, int h, int mi) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  return static_cast<long long>(timegm(&t));
}

// Name of the SafeSave step that should fail, or null for none; failingStep is installed as the
// fault hook and returns true only for that step.
const char* g_failStep = nullptr;
bool failingStep(std::string_view step) { return g_failStep && step == g_failStep; }

// Works in its own directory, in a fixed time zone, and puts both back afterwards.
class AutobackupNextScheduleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the path of the created
    // directory.
    char pattern[] = "/tmp/tessara-schedule-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    // Working inside the temporary directory keeps any relative paths within it.
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    if (const char* tz = std::getenv("TZ")) oldTz_ = tz;
    // tzset makes the C library read TZ again, so local-time conversions use Tokyo time.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
  }
  void TearDown() override {
    // The hook is cleared here so that a test which installed it cannot pass it on to the next
    // test.
    SafeSave::setFaultHookForTest(nullptr);
    g_failStep = nullptr;
    if (oldTz_)
      setenv("TZ", oldTz_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    EXPECT_EQ(::chdir(oldCwd_.c_str()), 0);
    std::filesystem::remove_all(dir_);
  }
  // The schedule file sits in a subdirectory named after the account.
  std::string filePath() const { return dir_ + "/acc1/ORBAutobackupNextSchedule.dat"; }
  std::string readFile() const {
    std::ifstream in(filePath(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void writeFile(const std::string& bytes) const {
    // Creates the account directory, because a test may write the file before any save has made
    // it.
    std::filesystem::create_directories(dir_ + "/acc1");
    std::ofstream(filePath(), std::ios::binary) << bytes;
  }
  // Builds a folder entry; its autobackup id is set, but LoadsHandMadeBytes shows the id is not
  // stored in the file.
  static BackupFolderData folder(const char* path, const char* addDate) {
    BackupFolderData f;
    f.setFolderPath(path);
    f.setAddDate(addDate);
    f.setClientAutobackupId("0123456789abcdef0123456789abcdef");
    return f;
  }

  std::string dir_;
  std::string oldCwd_;
  std::optional<std::string> oldTz_;
};

// Flag '1', year 2027, month 2, day 28, hour 3, minute 5, a count of 2, then two folders, each as
// path followed by add date.
const std::string kTwoFolders = std::string("1") + be32(2027) + be32(2) + be32(28) + be32(3) +
                                be32(5) + be32(2) + text("/home/u/Documents") +
                                text("20240101120000") + text("/home/u/写真") +
                                text("20240202080910");

TEST_F(AutobackupNextScheduleTest, FileLayoutMatchesHandMadeBytes) {
  AutobackupNextSchedule schedule("acc1", dir_);
  schedule.setAutoBackupFlg(true);
  schedule.setBackupTimingYear(2027);
  schedule.setBackupTimingMonth(2);
  schedule.setBackupTimingDay(28);
  schedule.setBackupTimingHour(3);
  schedule.setBackupTimingMin(5);
  ASSERT_EQ(schedule.addBackupFolderData(folder("/home/u/Documents", "20240101120000")), 0);
  ASSERT_EQ(schedule.addBackupFolderData(folder("/home/u/写真", "20240202080910")), 0);
  ASSERT_EQ(schedule.save(), 0);
  EXPECT_EQ(readFile(), kTwoFolders);
  // A successful save leaves neither an .old nor a .tmp file beside the .dat.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/acc1/ORBAutobackupNextSchedule.old"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/acc1/ORBAutobackupNextSchedule.tmp"));

  AutobackupNextSchedule off("acc1", dir_);
  off.setAutoBackupFlg(false);
  ASSERT_EQ(off.save(), 0);
  // With the flag off, the file is '0' followed by 24 zero bytes: five zero timing fields and a
  // zero folder count.
  EXPECT_EQ(readFile(), std::string("0") + std::string(24, '\0'));
}

TEST_F(AutobackupNextScheduleTest, LoadsHandMadeBytes) {
  writeFile(kTwoFolders);
  AutobackupNextSchedule schedule("acc1", dir_);
  ASSERT_EQ(schedule.load(), 0);
  EXPECT_TRUE(schedule.getAutoBackupFlg());
  EXPECT_EQ(schedule.getBackupTimingYear(), 2027);
  EXPECT_EQ(schedule.getBackupTimingMonth(), 2);
  EXPECT_EQ(schedule.getBackupTimingDay(), 28);
  EXPECT_EQ(schedule.getBackupTimingHour(), 3);
  EXPECT_EQ(schedule.getBackupTimingMin(), 5);
  ASSERT_EQ(schedule.getBackupFolderDataCount(), 2);
  EXPECT_EQ(schedule.getBackupFolderData(0)->getFolderPath(), "/home/u/Documents");
  // The folder name comes from the last path component; it is not stored in the file.
  EXPECT_EQ(schedule.getBackupFolderData(0)->getFolderName(), "Documents");
  EXPECT_EQ(schedule.getBackupFolderData(1)->getAddDate(), "20240202080910");
  EXPECT_EQ(schedule.getBackupFolderData(1)->getClientAutobackupId(), "");
  // An index past the last folder returns null.
  EXPECT_EQ(schedule.getBackupFolderData(2), nullptr);
  EXPECT_EQ(schedule.getScheduleTime(), utc(2027, 2, 27, 18, 5));  // Tokyo is UTC+9

  // Any flag byte other than '1' is off.
  writeFile("2" + kTwoFolders.substr(1));
  ASSERT_EQ(schedule.load(), 0);
  EXPECT_FALSE(schedule.getAutoBackupFlg());
}

TEST_F(AutobackupNextScheduleTest, MissingAndDamagedFilesReadAsDueLongAgo) {
  // Every damaged form must load as an enabled schedule with zero timing and no folders; the 20
  // zero bytes fill the five timing fields that come before the count.
  const std::string damaged[] = {
      "",
      "1",
      kTwoFolders.substr(0, kTwoFolders.size() - 1),                     // cut short
      std::string("1") + std::string(20, '\0') + be32(0xFFFFFFFFu),      // negative count
      std::string("1") + std::string(20, '\0') + be32(100000000),        // huge count
      std::string("1") + std::string(20, '\0') + be32(1) + be32(4097) +  // path too long
          std::string(4097, 'p') + text("d"),
  };
  for (const auto& bytes : damaged) {
    writeFile(bytes);
    AutobackupNextSchedule schedule("acc1", dir_);
    // The object is filled with other values first, which proves that load resets them instead of
    // leaving them in place.
    schedule.setAutoBackupFlg(false);
    schedule.setBackupTimingYear(2030);
    ASSERT_EQ(schedule.addBackupFolderData(folder("/x", "1")), 0);
    // load returns 0 even for damaged bytes; only loadFromBytes on the same bytes reports 1102.
    EXPECT_EQ(schedule.load(), 0) << bytes.size();
    EXPECT_TRUE(schedule.getAutoBackupFlg());
    EXPECT_EQ(schedule.getBackupTimingYear(), 0);
    EXPECT_EQ(schedule.getBackupFolderDataCount(), 0);
    EXPECT_LT(schedule.getScheduleTime(), 0);  // long before any real now
    EXPECT_EQ(schedule.loadFromBytes(bytes), 1102);
  }
  std::filesystem::remove(filePath());
  AutobackupNextSchedule missing("acc1", dir_);
  EXPECT_EQ(missing.load(), 0);
  EXPECT_TRUE(missing.getAutoBackupFlg());
  EXPECT_EQ(missing.getBackupFolderDataCount(), 0);
  // Loading a missing file does not create one.
  EXPECT_FALSE(std::filesystem::exists(filePath()));
}

TEST_F(AutobackupNextScheduleTest, FailedRenameKeepsTheEarlierFile) {
  writeFile(kTwoFolders);
  AutobackupNextSchedule schedule("acc1", dir_);
  schedule.setBackupTimingYear(2099);
  // Only the rename step fails; save returns 1105 and the earlier file stays byte for byte as it
  // was.
  g_failStep = "rename";
  SafeSave::setFaultHookForTest(&failingStep);
  EXPECT_EQ(schedule.save(), 1105);
  EXPECT_EQ(readFile(), kTwoFolders);
}

TEST_F(AutobackupNextScheduleTest, MakeNextScheduleWritesTheNextDueTimeAndFolders) {
  BackupSettings settings("acc1", dir_);
  settings.setAutoBackupFlg(true);
  settings.setBackupTiming('1');
  settings.setBackupTimingDay(31);
  settings.setBackupTimingHour(3);
  settings.setBackupTimingMin(5);
  ASSERT_EQ(settings.addBackupFolderData(folder("/home/u/Documents", "20240101120000")), 0);
  ASSERT_EQ(settings.addBackupFolderData(folder("/home/u/写真", "20240202080910")), 0);

  // 31 January 2027, 04:00 in Tokyo: the next due day is the last of February.
  ASSERT_EQ(Common::makeAutobackupNextSchedule(&settings, utc(2027, 1, 30, 19, 0)), 0);
  // The derived file equals the hand-made bytes: day 31 is clamped to the 28th in February 2027,
  // at 03:05.
  EXPECT_EQ(readFile(), kTwoFolders);

  AutobackupNextSchedule loaded("acc1", dir_);
  ASSERT_EQ(loaded.load(), 0);
  S_DATETIME last;
  // Asked at the saved due instant, getLastTimeAutobackupDatetime gives back that same instant, so
  // the stored time is one the timing rules accept as a due time.
  ASSERT_EQ(Common::getLastTimeAutobackupDatetime(last, S_AUTOBACKUP_TIMING::fromSettings(settings),
                                                  utc(2027, 2, 27, 18, 5)),
            0);
  EXPECT_EQ(Common::getLocalTime(last), loaded.getScheduleTime());  // same instant
  EXPECT_TRUE(Common::isAutobackupDue(&settings, loaded.getScheduleTime()));

  // An unusable timing writes nothing.
  settings.setBackupTiming('2');
  // Weekly timing with no weekday chosen returns 9999 and leaves the file unchanged; a null
  // settings pointer returns 1001.
  EXPECT_EQ(Common::makeAutobackupNextSchedule(&settings, utc(2027, 1, 30, 19, 0)), 9999);
  EXPECT_EQ(readFile(), kTwoFolders);
  EXPECT_EQ(Common::makeAutobackupNextSchedule(nullptr, 0), 1001);
}

TEST_F(AutobackupNextScheduleTest, SettingsTimingFieldsMapToWeekdays) {
  BackupSettings settings("acc1", dir_);
  settings.setBackupTiming('2');
  settings.setBackupTimingWeekMon(true);
  settings.setBackupTimingWeekSun(true);
  settings.setBackupTimingHour(9);
  settings.setBackupTimingMin(5);
  // fromSettings fills weekday with index 0 as Sunday, so Monday is index 1.
  const S_AUTOBACKUP_TIMING timing = S_AUTOBACKUP_TIMING::fromSettings(settings);
  EXPECT_TRUE(timing.weekday[0]);  // Sunday
  EXPECT_TRUE(timing.weekday[1]);  // Monday
  for (int i = 2; i < 7; ++i) EXPECT_FALSE(timing.weekday[i]) << i;
  std::string out;
  Common::getBackupTimingText(out, timing);
  // The minute is padded to two digits and the hour is not.
  EXPECT_EQ(out, "毎週月日 9時05分");
}

}  // namespace
