/*
 * Tests the backup setup helpers: the completeness check on a Timing value, copying a Timing into
 * BackupSettings, and the skip path that clears the destination and folders, saves the settings
 * and writes the next schedule file. weekly sets kind '2'. monthly leaves kind at its default,
 * which Timing::of later reads back from settings as '1'.
 */
#include "schedule/BackupSetup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "records/BackupFolderData.h"
#include "settings/BackupSettings.h"
#include "support/LibsFakes.h"

namespace {
using libs_test::TempDir;

using BackupSetup::Timing;

Timing weekly(std::array<bool, 7> week, int hour = 9, int minute = 30) {
  Timing t;
  t.kind = '2';
  t.week = week;
  t.hour = hour;
  t.minute = minute;
  return t;
}

Timing monthly(int day, int hour = 9, int minute = 30) {
  Timing t;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  return t;
}

// A complete timing needs a set kind, hour 0 to 23 and minute 0 to 59, plus day 1 to 31 when
// monthly or at least one weekday when weekly; the last row has a weekday but hour -1.
TEST(BackupSetup, TimingCompleteTable) {
  struct Case {
    Timing timing;
    bool complete;
  } cases[] = {
      {monthly(1), true},
      {monthly(31, 23, 59), true},
      {monthly(0), false},
      {monthly(32), false},
      {monthly(5, 24), false},
      {monthly(5, 0, 60), false},
      {weekly({}), false},  // weekly with no weekday
      {weekly({false, false, false, false, false, false, true}), true},
      {weekly({true}, -1), false},
  };
  int i = 0;
  for (const auto& c : cases) EXPECT_EQ(c.timing.complete(), c.complete) << "case " << i++;
  Timing none;
  // A kind of 0 is never complete.
  none.kind = 0;
  EXPECT_FALSE(none.complete());
}

TEST(BackupSetup, FirstTimingSwitchesBackupOnLaterOnesDoNot) {
  BackupSettings settings("", "");
  settings.setAutoBackupFlg(false);
  // The first applyTiming turns automatic backup on; index 2 of week reads back as Wednesday.
  BackupSetup::applyTiming(settings, weekly({true, false, true}));
  EXPECT_TRUE(settings.getAutoBackupFlg());
  EXPECT_EQ(settings.getBackupTiming(), '2');
  EXPECT_TRUE(settings.getBackupTimingWeekWed());
  EXPECT_EQ(settings.getBackupTimingHour(), 9);

  settings.setAutoBackupFlg(false);
  // After the flag is cleared again, a second applyTiming leaves it off and still stores the day.
  BackupSetup::applyTiming(settings, monthly(12));
  EXPECT_FALSE(settings.getAutoBackupFlg());
  EXPECT_EQ(settings.getBackupTimingDay(), 12);
  EXPECT_EQ(Timing::of(settings).kind, '1');
}

TEST(BackupSetup, SkipClearsDestinationAndFoldersAndSaves) {
  TempDir dir;
  BackupSettings settings("acct", dir.path());
  settings.setToFolderId("dest");
  for (const char* path : {"/srv/a", "/srv/b"}) {
    BackupFolderData folder;
    folder.setFolderPath(path);
    ASSERT_EQ(settings.addBackupFolderData(folder), 0);
  }
  // localtime_r on the same instant gives the expected day, hour and minute, so the checks hold in
  // any zone.
  const std::time_t now = 1700000000;
  std::tm local{};
  localtime_r(&now, &local);
  // applySkip and then saveAndReschedule; the settings are reloaded from disk to show both wrote.
  ASSERT_EQ(BackupSetup::applySkip(settings, now), 0);
  ASSERT_EQ(BackupSetup::saveAndReschedule(settings), 0);

  BackupSettings loaded("acct", dir.path());
  ASSERT_EQ(loaded.load(), 0);
  EXPECT_EQ(loaded.getToFolderId(), "");
  EXPECT_EQ(loaded.getBackupFolderDataCount(), 0);
  EXPECT_FALSE(loaded.getAutoBackupFlg());
  // Skip marks initialization complete, turns automatic backup off, and sets the timing to now's
  // day, hour and minute.
  EXPECT_TRUE(loaded.checkInitializeCompleted());
  EXPECT_EQ(loaded.getBackupTimingDay(), local.tm_mday);
  EXPECT_EQ(loaded.getBackupTimingHour(), local.tm_hour);
  EXPECT_EQ(loaded.getBackupTimingMin(), local.tm_min);
  // Set up now, so the next due time was written beside the settings.
  bool scheduled = false;
  // The schedule file is searched for anywhere under the directory, not at one fixed path.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
    scheduled |= entry.path().filename() == "ORBAutobackupNextSchedule.dat";
  EXPECT_TRUE(scheduled);
}

}  // namespace
