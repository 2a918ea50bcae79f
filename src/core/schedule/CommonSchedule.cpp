/*
 * Works out the next and last due times of the automatic backup, whether one is due at a given
 * moment, and its display text, all in local time. Backup settings become an S_AUTOBACKUP_TIMING
 * through fromSettings, and the arithmetic overloads take `now` explicitly; the pointer overloads
 * fill in the process clock. Local wall times become instants through localInstant, which settles
 * daylight-saving gaps and repeats without mktime. Calendar roll-over (day 32, month 13, day 0)
 * goes through timegm and gmtime_r. makeAutobackupNextSchedule joins the next due date with the
 * settings' folders and saves them as an AutobackupNextSchedule.
 */
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "foundation/Common.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "platform/Clock.h"
#include "schedule/AutobackupNextSchedule.h"
#include "schedule/Schedule.h"
#include "settings/BackupSettings.h"

// Local times go through timegm (pure calendar arithmetic) and localtime_r rather than
// mktime with tm_isdst = -1: glibc's mktime guesses the offset of a skipped or repeated hour
// from its previous call, so the same fields could give different instants.

namespace {

std::tm toTm(const S_DATETIME& dt) {
  std::tm t{};
  // Fields are copied as they are, out of range or not. timegm normalises them later.
  t.tm_year = dt.year - 1900;
  t.tm_mon = dt.month - 1;
  t.tm_mday = dt.day;
  t.tm_hour = dt.hour;
  t.tm_min = dt.minute;
  t.tm_sec = dt.second;
  return t;
}

S_DATETIME fromTm(const std::tm& t) {
  return S_DATETIME{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

// Calendar normalisation only (day 32 -> next month, month 0 -> December before, ...).
S_DATETIME normaliseCalendar(const S_DATETIME& dt) {
  std::tm t = toTm(dt);
  // timegm treats the fields as UTC, so overflow rolls over with no zone offset involved. For
  // example, 2024-02-30 comes back as 2024-03-01.
  std::time_t asUtc = timegm(&t);
  std::tm out{};
  gmtime_r(&asUtc, &out);
  return fromTm(out);
}

long offsetAt(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  // tm_gmtoff is seconds east of UTC, so the instant of a wall time is its value read as UTC minus
  // this offset.
  return local.tm_gmtoff;
}

std::tm localFields(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

S_DATETIME toLocalDatetime(std::time_t t) { return fromTm(localFields(t)); }

// The instant at which the local clock shows `dt`. Offsets are sampled a day either side, which
// brackets any single transition near the wall time.
std::time_t localInstant(const S_DATETIME& dt) {
  std::tm t = toTm(dt);
  // wallAsUtc is the wall time's digits read as UTC. Subtracting a sampled offset turns it into a
  // candidate instant.
  const std::time_t wallAsUtc = timegm(&t);
  const long before = offsetAt(wallAsUtc - 86400);
  const long after = offsetAt(wallAsUtc + 86400);
  // Example, a spring gap from +1 to +2 at 02:00 local, wall 02:30: withBefore is 01:30Z, where
  // the offset is already +2, so it does not fit. withAfter is 00:30Z, where the offset is still
  // +1, so it does not fit either. The result is 01:30Z, which the clock shows as 03:30.
  const std::time_t withBefore = wallAsUtc - before;
  const std::time_t withAfter = wallAsUtc - after;
  // A candidate fits when the offset at that instant is the one used to build it. In a repeated
  // hour both fit and the earlier one is taken. At ordinary times both give the same instant.
  const bool beforeFits = offsetAt(withBefore) == before;
  const bool afterFits = offsetAt(withAfter) == after;
  if (beforeFits && afterFits) return withBefore < withAfter ? withBefore : withAfter;
  if (beforeFits) return withBefore;
  if (afterFits) return withAfter;
  // A skipped hour: reading the wall time with the earlier offset lands after the gap, so the
  // clock shows the time moved forward by the gap's length.
  return withBefore;
}

bool timingUsable(const S_AUTOBACKUP_TIMING& timing) {
  // The same rule as Timing::complete. A weekly timing with no weekday set, or any kind other than
  // '1' or '2', is unusable.
  if (timing.hour < 0 || timing.hour > 23 || timing.minute < 0 || timing.minute > 59) return false;
  if (timing.backupTiming == '1') return timing.day >= 1 && timing.day <= 31;
  if (timing.backupTiming == '2') {
    for (bool on : timing.weekday)
      if (on) return true;
  }
  return false;
}

// The day on which a monthly timing runs in the given month.
int dueDayOfMonth(const S_AUTOBACKUP_TIMING& timing, int year, int month) {
  // A month shorter than the timing's day runs on its last day. Day 31 gives 28 in 2023-02 and 29
  // in 2024-02.
  const int last = Common::getLastDay(year, month);
  return timing.day < last ? timing.day : last;
}

S_DATETIME atTiming(const std::tm& today, int day, const S_AUTOBACKUP_TIMING& timing) {
  // `day` may lie past the month's end. Callers pass either a clamped day or a date that calcMonth
  // normalises.
  return S_DATETIME{today.tm_year + 1900, today.tm_mon + 1, day, timing.hour, timing.minute, 0};
}

}  // namespace

bool Common::isLeapYear(int year) {
  // Gregorian rule: 2000 and 2024 are leap years, 1900 is not.
  return (year % 400 == 0) || (year % 4 == 0 && year % 100 != 0);
}

int Common::getLastDay(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month outside 1 to 12 gives 0.
  if (month < 1 || month > 12) return 0;
  if (month == 2 && isLeapYear(year)) return 29;
  return kDays[month - 1];
}

long long Common::getLocalTime(const S_DATETIME& datetime) {
  return static_cast<long long>(localInstant(datetime));
}

int Common::calcDay(S_DATETIME& out, const S_DATETIME& base, int days) {
  S_DATETIME shifted = base;
  // The day may go below 1 or past the month's end. localInstant normalises it, and reading the
  // instant back gives normalised local fields; a wall time in a gap comes out moved forward.
  shifted.day += days;
  out = toLocalDatetime(localInstant(shifted));
  return Code::kOk;
}

int Common::calcMonth(S_DATETIME& out, const S_DATETIME& base, int months) {
  S_DATETIME shifted = base;
  shifted.month += months;
  // Example: 2024-01-31 plus one month gives 2024-02-31, which normalises to 2024-03-02. Since 2 <
  // 31, day 0 of March is taken, which is 2024-02-29. The same happens for 2024-03-31 minus one
  // month.
  S_DATETIME calendar = normaliseCalendar(shifted);
  if (calendar.day < base.day) {
    // The month was too short and the day ran on into the next one: day 0 of that month is
    // the last day of the month wanted.
    calendar.day = 0;
    calendar = normaliseCalendar(calendar);
  }
  out = toLocalDatetime(localInstant(calendar));
  return Code::kOk;
}

int Common::getNextTimeAutobackupDatetime(S_DATETIME& out, const S_AUTOBACKUP_TIMING& timing,
                                          long long now) {
  if (!timingUsable(timing)) {
    TESSARA_LOG_ERROR("getNextTimeAutobackupDatetime", Code::kSystem);
    return Code::kSystem;
  }
  // Today's local weekday and day of month decide the candidate days. The timing's hour and minute
  // decide the time of day.
  const std::tm today = localFields(static_cast<std::time_t>(now));
  if (timing.backupTiming == '2') {
    const S_DATETIME base = atTiming(today, today.tm_mday, timing);
    // The test is strict, so at exactly today's due instant today is already past. The next due
    // time is then found from tomorrow onward (k = 1).
    const bool beforeToday = now < getLocalTime(base);
    for (int k = (beforeToday ? 0 : 1); k <= 7; ++k) {
      // `(tm_wday + k) % 7` turns a day offset into a Sunday-first index. For example, on a Friday
      // (5) with only Monday set, k = 3 gives index 1. When today's weekday is the only one set
      // and its time has passed, k = 7 gives the same day next week.
      if (timing.weekday[(today.tm_wday + k) % 7]) return calcDay(out, base, k);
    }
    return Code::kSystem;  // unreachable: timingUsable saw a weekday
  }
  const int dueDay = dueDayOfMonth(timing, today.tm_year + 1900, today.tm_mon + 1);
  const S_DATETIME thisMonth = atTiming(today, dueDay, timing);
  // This month still counts when its due day is later, or is today with the time not yet reached.
  // Otherwise calcMonth clamps the unclamped day into next month. Example: day 31, now 2024-04-30
  // after the time, gives 2024-05-31.
  if (today.tm_mday < dueDay || (today.tm_mday == dueDay && now < getLocalTime(thisMonth)))
    return calcDay(out, thisMonth, 0);
  return calcMonth(out, atTiming(today, timing.day, timing), 1);
}

int Common::getLastTimeAutobackupDatetime(S_DATETIME& out, const S_AUTOBACKUP_TIMING& timing,
                                          long long now) {
  if (!timingUsable(timing)) {
    TESSARA_LOG_ERROR("getLastTimeAutobackupDatetime", Code::kSystem);
    return Code::kSystem;
  }
  const std::tm today = localFields(static_cast<std::time_t>(now));
  if (timing.backupTiming == '2') {
    const S_DATETIME base = atTiming(today, today.tm_mday, timing);
    // `>=` counts a due instant equal to `now` as the last one, the mirror of getNext's strict
    // test.
    const bool reachedToday = now >= getLocalTime(base);
    for (int k = (reachedToday ? 0 : 1); k <= 7; ++k) {
      // Adding 7 keeps the operand of `%` non-negative while walking back. k = 7 finds the same
      // weekday a week earlier.
      if (timing.weekday[(today.tm_wday + 7 - k) % 7]) return calcDay(out, base, -k);
    }
    return Code::kSystem;  // unreachable: timingUsable saw a weekday
  }
  const int dueDay = dueDayOfMonth(timing, today.tm_year + 1900, today.tm_mon + 1);
  const S_DATETIME thisMonth = atTiming(today, dueDay, timing);
  // Example: day 31, now 2024-03-10, gives calcMonth(2024-03-31, -1), which is 2024-02-29.
  if (today.tm_mday > dueDay || (today.tm_mday == dueDay && now >= getLocalTime(thisMonth)))
    return calcDay(out, thisMonth, 0);
  return calcMonth(out, atTiming(today, timing.day, timing), -1);
}

bool Common::isAutobackupDue(const S_AUTOBACKUP_TIMING& timing, long long now) {
  if (!timing.autoBackupFlg || !timingUsable(timing)) return false;
  const std::tm today = localFields(static_cast<std::time_t>(now));
  int day = today.tm_mday;
  if (timing.backupTiming == '1') {
    // A monthly timing uses the clamped day, so day 31 is due on 29 February in a leap year.
    if (today.tm_mday != dueDayOfMonth(timing, today.tm_year + 1900, today.tm_mon + 1))
      return false;
  } else if (!timing.weekday[today.tm_wday]) {
    return false;
  }
  // Due only within the minute starting at today's due instant. A moment inside [due, due + 60) is
  // due; a minute later it no longer is.
  const long long due = getLocalTime(atTiming(today, day, timing));
  return now >= due && now < due + 60;
}

void Common::getBackupTimingText(std::string& out, const S_AUTOBACKUP_TIMING& timing) {
  // snprintf truncates to this buffer rather than overrunning it.
  char buffer[128];
  if (timing.backupTiming == '1') {
    // For example, day 15 at 9:05 gives the day, the hour 9 and the minute as "05".
    std::snprintf(buffer, sizeof buffer, "毎月%d日 %d時%02d分", timing.day, timing.hour,
                  timing.minute);
    out = buffer;
  } else if (timing.backupTiming == '2') {
    // Monday first, as the settings window lists them; weekday[] is indexed from Sunday.
    static constexpr const char* kNames[7] = {"日", "月", "火", "水", "木", "金", "土"};
    std::string days;
    // `i % 7` runs 1 to 6 and then 0, so the days are listed Monday through Sunday. With Monday
    // and Sunday set, the Monday name comes first.
    for (int i = 1; i <= 7; ++i) {
      if (timing.weekday[i % 7]) days += kNames[i % 7];
    }
    std::snprintf(buffer, sizeof buffer, " %d時%02d分", timing.hour, timing.minute);
    out = "毎週" + days + buffer;
  } else {
    // Any kind other than monthly or weekly gives empty text.
    out.clear();
  }
}

// ---- From the backup settings ----

S_AUTOBACKUP_TIMING S_AUTOBACKUP_TIMING::fromSettings(const BackupSettings& settings) {
  S_AUTOBACKUP_TIMING timing;
  timing.autoBackupFlg = settings.getAutoBackupFlg();
  timing.backupTiming = settings.getBackupTiming();
  timing.day = settings.getBackupTimingDay();
  // weekday[] is filled Sunday first so it can be indexed by tm_wday directly.
  timing.weekday[0] = settings.getBackupTimingWeekSun();
  timing.weekday[1] = settings.getBackupTimingWeekMon();
  timing.weekday[2] = settings.getBackupTimingWeekTue();
  timing.weekday[3] = settings.getBackupTimingWeekWed();
  timing.weekday[4] = settings.getBackupTimingWeekThu();
  timing.weekday[5] = settings.getBackupTimingWeekFri();
  timing.weekday[6] = settings.getBackupTimingWeekSat();
  timing.hour = settings.getBackupTimingHour();
  timing.minute = settings.getBackupTimingMin();
  return timing;
}

int Common::getNextTimeAutobackupDatetime(S_DATETIME& out, const BackupSettings* settings) {
  if (!settings) {
    TESSARA_LOG_ERROR("getNextTimeAutobackupDatetime", Code::kBadArgument);
    return Code::kBadArgument;
  }
  // The overloads taking `now` do the arithmetic. This one supplies the process clock's current
  // time.
  return getNextTimeAutobackupDatetime(out, S_AUTOBACKUP_TIMING::fromSettings(*settings),
                                       static_cast<long long>(Clock::process().now()));
}

int Common::getLastTimeAutobackupDatetime(S_DATETIME& out, const BackupSettings* settings) {
  if (!settings) {
    TESSARA_LOG_ERROR("getLastTimeAutobackupDatetime", Code::kBadArgument);
    return Code::kBadArgument;
  }
  return getLastTimeAutobackupDatetime(out, S_AUTOBACKUP_TIMING::fromSettings(*settings),
                                       static_cast<long long>(Clock::process().now()));
}

bool Common::isAutobackupDue(const BackupSettings* settings, long long now) {
  return settings && isAutobackupDue(S_AUTOBACKUP_TIMING::fromSettings(*settings), now);
}

int Common::makeAutobackupNextSchedule(const BackupSettings* settings) {
  return makeAutobackupNextSchedule(settings, static_cast<long long>(Clock::process().now()));
}

int Common::makeAutobackupNextSchedule(const BackupSettings* settings, long long now) {
  if (!settings) {
    TESSARA_LOG_ERROR("makeAutobackupNextSchedule", Code::kBadArgument);
    return Code::kBadArgument;
  }
  const S_AUTOBACKUP_TIMING timing = S_AUTOBACKUP_TIMING::fromSettings(*settings);
  S_DATETIME next;
  // An unusable timing returns here, before any schedule object is built or saved.
  int rc = getNextTimeAutobackupDatetime(next, timing, now);
  if (rc != Code::kOk) return rc;

  AutobackupNextSchedule schedule(settings->getAccountId(), settings->getSaveDirpath());
  schedule.setAutoBackupFlg(settings->getAutoBackupFlg());
  schedule.setBackupTimingYear(next.year);
  schedule.setBackupTimingMonth(next.month);
  schedule.setBackupTimingDay(next.day);
  // The timing's own hour and minute: read back through the same local-time rule they name the
  // same instant as `next`, also when a daylight-saving gap moved it.
  schedule.setBackupTimingHour(timing.hour);
  schedule.setBackupTimingMin(timing.minute);
  // Folder data is copied in the settings' order. The first failed add returns without saving the
  // schedule.
  for (std::int32_t i = 0; i < settings->getBackupFolderDataCount(); ++i) {
    rc = schedule.addBackupFolderData(settings->getBackupFolderData(i));
    if (rc != Code::kOk) return rc;
  }
  return schedule.save();
}
