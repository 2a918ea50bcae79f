/*
 * Translates between the backup timing a user picks and the timing fields of BackupSettings, and
 * sets the settings up for a skipped first run. Timing::of reads the stored fields into a Timing,
 * complete() checks whether it can be stored, and applyTiming writes it back. applySkip clears the
 * destination and the folders, switches automatic backup off and stores a monthly timing taken
 * from the current local time. Callers change the settings with these and then call
 * saveAndReschedule, which saves them and, once the first run is complete, writes the next due
 * time.
 */
#include "schedule/BackupSetup.h"

#include <algorithm>

#include "foundation/Common.h"
#include "settings/BackupSettings.h"

namespace BackupSetup {

Timing Timing::monthlyAt(std::time_t now) {
  std::tm local{};
  // localtime_r uses the process's time zone. tm_mday is 1 to 31, so the result always passes
  // complete()'s monthly check; for example, the 15th at 09:05 gives day 15, hour 9, minute 5.
  localtime_r(&now, &local);
  Timing timing;
  timing.kind = BackupSettings::kTimingMonthly;
  timing.day = local.tm_mday;
  timing.hour = local.tm_hour;
  timing.minute = local.tm_min;
  return timing;
}

Timing Timing::of(const BackupSettings& s) {
  Timing timing;
  // Any stored kind other than weekly, including one never set, reads as monthly.
  timing.kind = s.getBackupTiming() == BackupSettings::kTimingWeekly
                    ? BackupSettings::kTimingWeekly
                    : BackupSettings::kTimingMonthly;
  // A stored day of 0 becomes 1. Days above 31 pass through unchanged and then fail complete().
  timing.day = std::max(1, static_cast<int>(s.getBackupTimingDay()));
  // Monday first, matching `week` indices 0 to 6. S_AUTOBACKUP_TIMING::weekday starts on Sunday
  // instead.
  timing.week = {s.getBackupTimingWeekMon(), s.getBackupTimingWeekTue(), s.getBackupTimingWeekWed(),
                 s.getBackupTimingWeekThu(), s.getBackupTimingWeekFri(), s.getBackupTimingWeekSat(),
                 s.getBackupTimingWeekSun()};
  timing.hour = s.getBackupTimingHour();
  timing.minute = s.getBackupTimingMin();
  return timing;
}

bool Timing::complete() const {
  const bool time = hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
  if (kind == BackupSettings::kTimingMonthly) return time && day >= 1 && day <= 31;
  if (kind == BackupSettings::kTimingWeekly)
    return time && std::find(week.begin(), week.end(), true) != week.end();
  // A kind that is neither monthly nor weekly never counts as complete.
  return false;
}

void applyTiming(BackupSettings& s, const Timing& timing) {
  // While the first-run steps are unfinished, storing a timing turns automatic backup on. After
  // that, the flag is left as it is.
  if (!s.checkInitializeCompleted()) s.setAutoBackupFlg(true);
  s.setBackupTiming(timing.kind);
  // The weekday flags, hour and minute are written for either kind, so a monthly timing also
  // overwrites the stored weekdays.
  if (timing.day > 0) s.setBackupTimingDay(timing.day);
  s.setBackupTimingWeekMon(timing.week[0]);
  s.setBackupTimingWeekTue(timing.week[1]);
  s.setBackupTimingWeekWed(timing.week[2]);
  s.setBackupTimingWeekThu(timing.week[3]);
  s.setBackupTimingWeekFri(timing.week[4]);
  s.setBackupTimingWeekSat(timing.week[5]);
  s.setBackupTimingWeekSun(timing.week[6]);
  s.setBackupTimingHour(timing.hour);
  s.setBackupTimingMin(timing.minute);
}

int applySkip(BackupSettings& s, std::time_t now) {
  s.setToFolderId(nullptr);
  // Deleting from the last index down keeps each index valid as the count shrinks. A failure stops
  // the loop with the earlier deletions already done.
  while (s.getBackupFolderDataCount() > 0) {
    const int rc = s.deleteBackupFolderData(s.getBackupFolderDataCount() - 1);
    if (rc != 0) return rc;
  }
  s.setAutoBackupFlg(false);
  // Only the kind, day, hour and minute are written here. The stored weekday flags stay as they
  // were.
  const Timing timing = Timing::monthlyAt(now);
  s.setBackupTiming(timing.kind);
  s.setBackupTimingDay(timing.day);
  s.setBackupTimingHour(timing.hour);
  s.setBackupTimingMin(timing.minute);
  return 0;
}

int saveAndReschedule(BackupSettings& settings) {
  int rc = settings.save();
  if (rc != 0) return rc;
  // A failed save returns before this point, so no schedule is written for settings that did not
  // save.
  if (settings.checkInitializeCompleted()) return Common::makeAutobackupNextSchedule(&settings);
  return 0;
}

}  // namespace BackupSetup
