/*
 * Checks Common's calendar and auto-backup schedule helpers: leap years and month lengths, day and
 * month arithmetic, the next and last due time of monthly and weekly timings, the per-minute due
 * check the trigger uses, and the timing text. Small builders (dt, monthly, weekly) make the
 * S_DATETIME and S_AUTOBACKUP_TIMING inputs. local turns a wall-clock S_DATETIME into epoch
 * seconds through Common::getLocalTime in the active zone, while utc builds epoch seconds that do
 * not depend on the zone. Zone-sensitive tests run inside a ScopedTimeZone, so TZ is set before
 * any conversion and restored afterwards, and most cases repeat in several zones to show the
 * results follow local wall-clock time.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Common.h"
#include "schedule/Schedule.h"

namespace {

// Runs a test in one time zone and puts the process's zone back afterwards.
class ScopedTimeZone {
 public:
  // Keeps the previous TZ, if there was one, before overwriting it, so the destructor can tell a
  // zone that was set from one that was never set.
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    // tzset makes the C library reread TZ; without it, later mktime and localtime calls inside
    // Common could keep using the old zone.
    tzset();
  }
  ~ScopedTimeZone() {
    // A TZ that was unset before the test is unset again rather than set to some value, so the
    // process ends in exactly the state it started in.
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    // Reread TZ once more so tests that follow see the restored zone and not the one this object
    // set.
    tzset();
  }
  // Copying is deleted so two objects can never both restore the same saved zone.
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  // Empty when TZ was not set at construction.
  std::optional<std::string> saved_;
};

// Fields are year, month, day, hour, minute, second, with a 1-based month; out-of-range values
// pass through unchanged, which the normalisation case in DayAndMonthSteps relies on.
S_DATETIME dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return S_DATETIME{y, mo, d, h, mi, s};
}

// Zero-padded YYYY-MM-DD hh:mm:ss text lets assertions compare whole date-times as strings and
// print readable failures.
std::string show(const S_DATETIME& v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", v.year, v.month, v.day,
                v.hour, v.minute, v.second);
  return buffer;
}

// Epoch seconds for a wall-clock time in the zone currently selected by TZ, computed by the code
// under test.
long long local(const S_DATETIME& v) { return Common::getLocalTime(v); }

// timegm reads the fields as UTC and ignores TZ, so instants such as the daylight-saving ones stay
// fixed whatever zone is active.
long long utc(int y, int mo, int d, int h, int mi, int s = 0) {
  std::tm t{};
  // struct tm counts years from 1900 and months from 0, so 2024-06 becomes tm_year 124 and tm_mon
  // 5.
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return static_cast<long long>(timegm(&t));
}

// Monthly timing: backupTiming '1' is the mode the two-year test counts as once a month, and day
// is the day of the month; UnusableTimingsGive9999 shows that 0 and 32 are refused.
S_AUTOBACKUP_TIMING monthly(int day, int hour, int minute) {
  S_AUTOBACKUP_TIMING t;
  // autoBackupFlg must be true, or isAutobackupDue reports false, as the off timing in
  // MonthEndsAndLeapYears checks.
  t.autoBackupFlg = true;
  t.backupTiming = '1';
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  return t;
}

// days: "SMTWTFS"-ordered string of '1'/'0' starting with Sunday.
S_AUTOBACKUP_TIMING weekly(const char* days, int hour, int minute) {
  // Weekly timing with backupTiming '2'. A flag is set only by a '1' character, and any other
  // character leaves that day off; days must hold at least seven characters.
  S_AUTOBACKUP_TIMING t;
  t.autoBackupFlg = true;
  t.backupTiming = '2';
  // Index 0 is Sunday, so kMonOnly "0100000" sets only weekday[1], Monday.
  for (int i = 0; i < 7; ++i) t.weekday[i] = days[i] == '1';
  t.hour = hour;
  t.minute = minute;
  return t;
}

// Sunday-first patterns: Monday alone, Sunday alone, and every day.
constexpr const char* kMonOnly = "0100000";
constexpr const char* kSunOnly = "1000000";
constexpr const char* kEveryDay = "1111111";

// ---- Calendar helpers ----

TEST(ScheduleCalendar, LeapYearsAndMonthLengths) {
  // 1900 and 2100 are divisible by 100 but not by 400, so they are not leap years; 2000 is
  // divisible by 400 and is one.
  struct Case {
    int year;
    bool leap;
  } cases[] = {{2000, true},  {1900, false}, {2100, false}, {2024, true},
               {2027, false}, {2028, true},  {2023, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(Common::isLeapYear(c.year), c.leap) << c.year;
    // February's length follows the leap flag: 29 in a leap year, 28 otherwise.
    EXPECT_EQ(Common::getLastDay(c.year, 2), c.leap ? 29 : 28) << c.year;
  }
  // Month lengths of the common year 2027, January first.
  const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(Common::getLastDay(2027, m), lengths[m - 1]) << m;
  // Month numbers outside 1 to 12 give 0 instead of a length.
  EXPECT_EQ(Common::getLastDay(2027, 0), 0);
  EXPECT_EQ(Common::getLastDay(2027, 13), 0);
}

// The same wall-clock expectations must hold in every zone, so a shift keeps the hour and minute
// even where Berlin's offset differs between base and result, as from 31 March 2024 back to 29
// February.
TEST(ScheduleCalendar, DayAndMonthSteps) {
  for (const char* zone : {"UTC", "Asia/Tokyo", "Europe/Berlin"}) {
    ScopedTimeZone tz(zone);
    // months picks calcMonth over calcDay; n counts days or months and is negative to go back.
    struct Case {
      bool months;
      S_DATETIME base;
      int n;
      S_DATETIME expected;
    } cases[] = {
        {false, dt(2024, 1, 31, 7, 5), 1, dt(2024, 2, 1, 7, 5)},
        {false, dt(2024, 3, 1, 7, 5), -1, dt(2024, 2, 29, 7, 5)},
        {false, dt(2024, 12, 31, 23, 59), 1, dt(2025, 1, 1, 23, 59)},
        {false, dt(2024, 4, 31, 9, 0), 0, dt(2024, 5, 1, 9, 0)},  // plain normalisation
        {true, dt(2024, 1, 31, 3, 0), 1, dt(2024, 2, 29, 3, 0)},
        {true, dt(2027, 1, 31, 3, 0), 1, dt(2027, 2, 28, 3, 0)},
        {true, dt(2024, 3, 31, 3, 0), -1, dt(2024, 2, 29, 3, 0)},
        {true, dt(2024, 3, 31, 3, 0), 1, dt(2024, 4, 30, 3, 0)},
        {true, dt(2024, 12, 15, 8, 30), 1, dt(2025, 1, 15, 8, 30)},
        {true, dt(2025, 1, 15, 8, 30), -1, dt(2024, 12, 15, 8, 30)},
        {true, dt(2024, 5, 31, 1, 2), -13, dt(2023, 4, 30, 1, 2)},
        {true, dt(2024, 8, 31, 0, 0), 0, dt(2024, 8, 31, 0, 0)},
    };
    for (const auto& c : cases) {
      S_DATETIME out;
      // calcMonth clamps the day to the target month's last day: 31 January plus one month is 29
      // February in 2024 and 28 February in 2027, and 31 May minus 13 months is 30 April 2023.
      // calcDay with n of 0 still normalises, turning 31 April into 1 May.
      const int rc =
          c.months ? Common::calcMonth(out, c.base, c.n) : Common::calcDay(out, c.base, c.n);
      // Both helpers return 0 on success.
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(show(out), show(c.expected))
          << zone << (c.months ? " months " : " days ") << show(c.base) << " " << c.n;
    }
  }
}

// ---- Next and last due time ----

struct DueCase {
  // Label printed with failures so a broken row can be found.
  const char* name;
  S_AUTOBACKUP_TIMING timing;
  // The moment of the query as wall-clock time, turned into epoch seconds in the active zone.
  S_DATETIME now;
  // next is strictly after now and last is at or before now: at exactly 10:00 on a Monday-only
  // 10:00 timing, next is the following Monday and last is that same minute.
  S_DATETIME next;
  S_DATETIME last;
};

// Weekly rows cover the minute before and the minute of the run, another weekday, a year boundary
// and Sunday-only timings seen on that Sunday; a week wraps from Saturday to Sunday, so every-day
// at 11:00 on Saturday gives next Sunday 10:00.
std::vector<DueCase> dueCases() {
  // A monthly day past the month's end falls on that month's last day, while later months go back
  // to the configured day: day 31 seen on 30 April after 09:00 gives next 31 May, day 29 seen on
  // 28 February 2027 after the time gives 29 March, and day 31 seen in mid March 2027 gives last
  // 28 February.
  return {
      // 2024-01-15 is a Monday.
      {"weekly before the time", weekly(kMonOnly, 10, 0), dt(2024, 1, 15, 9, 59, 59),
       dt(2024, 1, 15, 10, 0), dt(2024, 1, 8, 10, 0)},
      {"weekly at the time", weekly(kMonOnly, 10, 0), dt(2024, 1, 15, 10, 0),
       dt(2024, 1, 22, 10, 0), dt(2024, 1, 15, 10, 0)},
      {"weekly other weekday", weekly(kMonOnly, 10, 0), dt(2024, 1, 17, 12, 0),
       dt(2024, 1, 22, 10, 0), dt(2024, 1, 15, 10, 0)},
      {"weekly across a year", weekly(kMonOnly, 10, 0), dt(2024, 12, 31, 11, 0),
       dt(2025, 1, 6, 10, 0), dt(2024, 12, 30, 10, 0)},
      {"weekly every day after the time", weekly(kEveryDay, 10, 0), dt(2024, 1, 20, 11, 0),
       dt(2024, 1, 21, 10, 0), dt(2024, 1, 20, 10, 0)},
      {"weekly only today, after the time", weekly(kSunOnly, 10, 0), dt(2024, 1, 21, 10, 1),
       dt(2024, 1, 28, 10, 0), dt(2024, 1, 21, 10, 0)},
      {"weekly only today, before the time", weekly(kSunOnly, 10, 0), dt(2024, 1, 21, 0, 0),
       dt(2024, 1, 21, 10, 0), dt(2024, 1, 14, 10, 0)},
      {"monthly 31 at the time on 31 January", monthly(31, 3, 0), dt(2027, 1, 31, 3, 0),
       dt(2027, 2, 28, 3, 0), dt(2027, 1, 31, 3, 0)},
      {"monthly 31 on 31 January of a leap year", monthly(31, 3, 0), dt(2028, 1, 31, 3, 0),
       dt(2028, 2, 29, 3, 0), dt(2028, 1, 31, 3, 0)},
      {"monthly 31 in mid March", monthly(31, 3, 0), dt(2027, 3, 15, 12, 0), dt(2027, 3, 31, 3, 0),
       dt(2027, 2, 28, 3, 0)},
      {"monthly 31 in mid March of a leap year", monthly(31, 3, 0), dt(2028, 3, 15, 12, 0),
       dt(2028, 3, 31, 3, 0), dt(2028, 2, 29, 3, 0)},
      {"monthly 15 a minute before", monthly(15, 15, 0), dt(2024, 5, 15, 14, 59, 59),
       dt(2024, 5, 15, 15, 0), dt(2024, 4, 15, 15, 0)},
      {"monthly 15 after the day", monthly(15, 15, 0), dt(2024, 1, 20, 0, 0),
       dt(2024, 2, 15, 15, 0), dt(2024, 1, 15, 15, 0)},
      {"monthly 15 before the day in January", monthly(15, 15, 0), dt(2024, 1, 10, 0, 0),
       dt(2024, 1, 15, 15, 0), dt(2023, 12, 15, 15, 0)},
      {"monthly 1 on 31 December after the time", monthly(1, 9, 0), dt(2024, 12, 31, 23, 0),
       dt(2025, 1, 1, 9, 0), dt(2024, 12, 1, 9, 0)},
      // A day beyond the month's end stands for the month's last day, as the trigger runs it.
      {"monthly 31 early in April", monthly(31, 9, 0), dt(2024, 4, 10, 0, 0), dt(2024, 4, 30, 9, 0),
       dt(2024, 3, 31, 9, 0)},
      {"monthly 31 on 30 April before the time", monthly(31, 9, 0), dt(2024, 4, 30, 8, 0),
       dt(2024, 4, 30, 9, 0), dt(2024, 3, 31, 9, 0)},
      {"monthly 31 on 30 April after the time", monthly(31, 9, 0), dt(2024, 4, 30, 9, 0),
       dt(2024, 5, 31, 9, 0), dt(2024, 4, 30, 9, 0)},
      {"monthly 30 in February of a leap year", monthly(30, 9, 0), dt(2028, 2, 10, 0, 0),
       dt(2028, 2, 29, 9, 0), dt(2028, 1, 30, 9, 0)},
      {"monthly 30 in February", monthly(30, 9, 0), dt(2027, 2, 10, 0, 0), dt(2027, 2, 28, 9, 0),
       dt(2027, 1, 30, 9, 0)},
      {"monthly 29 on 28 February after the time", monthly(29, 9, 0), dt(2027, 2, 28, 10, 0),
       dt(2027, 3, 29, 9, 0), dt(2027, 2, 28, 9, 0)},
      {"monthly 31 on 31 May after the time", monthly(31, 9, 0), dt(2024, 5, 31, 10, 0),
       dt(2024, 6, 30, 9, 0), dt(2024, 5, 31, 9, 0)},
      {"monthly 31 on 31 December after the time", monthly(31, 9, 0), dt(2024, 12, 31, 10, 0),
       dt(2025, 1, 31, 9, 0), dt(2024, 12, 31, 9, 0)},
  };
}

// Every due case is evaluated in three zones with now converted by local, so the expected next and
// last values are wall-clock results in whichever zone is active.
TEST(ScheduleDueTime, NextAndLastInSeveralZones) {
  for (const char* zone : {"UTC", "Asia/Tokyo", "Europe/Berlin"}) {
    ScopedTimeZone tz(zone);
    for (const auto& c : dueCases()) {
      const long long now = local(c.now);
      S_DATETIME next;
      S_DATETIME last;
      // A nonzero return ends the test, since next and last would then not have been filled in.
      ASSERT_EQ(Common::getNextTimeAutobackupDatetime(next, c.timing, now), 0) << c.name;
      ASSERT_EQ(Common::getLastTimeAutobackupDatetime(last, c.timing, now), 0) << c.name;
      EXPECT_EQ(show(next), show(c.next)) << zone << ": " << c.name;
      EXPECT_EQ(show(last), show(c.last)) << zone << ": " << c.name;
    }
  }
}

// Timings that cannot give a due time make both getters return 9999, leave the output as it was,
// and are never due: no weekday chosen, backupTiming unset, day 0 or 32, hour 24, minute 60.
TEST(ScheduleDueTime, UnusableTimingsGive9999) {
  ScopedTimeZone tz("UTC");
  S_AUTOBACKUP_TIMING notSetUp = monthly(10, 9, 0);
  // 0 is neither the monthly '1' nor the weekly '2'.
  notSetUp.backupTiming = 0;
  S_AUTOBACKUP_TIMING dayZero = monthly(0, 9, 0);
  S_AUTOBACKUP_TIMING day32 = monthly(32, 9, 0);
  S_AUTOBACKUP_TIMING hour24 = monthly(10, 24, 0);
  S_AUTOBACKUP_TIMING minute60 = weekly(kEveryDay, 9, 60);
  const S_AUTOBACKUP_TIMING cases[] = {
      weekly("0000000", 10, 0), notSetUp, dayZero, day32, hour24, minute60};
  // Fixed with utc, because only the UTC zone is set here and the instant should not depend on it.
  const long long now = utc(2024, 6, 1, 12, 0);
  for (const auto& timing : cases) {
    // Set to a value that can be recognised, so the final check proves a failed getter did not
    // write to out.
    S_DATETIME out = dt(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(Common::getNextTimeAutobackupDatetime(out, timing, now), 9999);
    EXPECT_EQ(Common::getLastTimeAutobackupDatetime(out, timing, now), 9999);
    EXPECT_EQ(show(out), show(dt(1, 2, 3, 4, 5, 6)));  // untouched
    EXPECT_FALSE(Common::isAutobackupDue(timing, now));
  }
}

// ---- The trigger's due minute ----

TEST(ScheduleDueMinute, MonthEndsAndLeapYears) {
  // isAutobackupDue holds for the whole configured minute, seconds 0 to 59, and not one second
  // before or a minute after. A monthly day past the month's end fires on that month's last day
  // (day 31 on 30 April, on 29 February 2028 and on 28 February 2027), but only on that day, so
  // day 30 fires on 29 February 2028 and not on 1 March.
  for (const char* zone : {"UTC", "Asia/Tokyo"}) {
    ScopedTimeZone tz(zone);
    struct Case {
      S_AUTOBACKUP_TIMING timing;
      S_DATETIME now;
      bool due;
    } cases[] = {
        {monthly(31, 3, 0), dt(2027, 1, 31, 3, 0), true},
        {monthly(31, 3, 0), dt(2027, 1, 31, 3, 0, 59), true},
        {monthly(31, 3, 0), dt(2027, 1, 31, 2, 59, 59), false},
        {monthly(31, 3, 0), dt(2027, 1, 31, 3, 1), false},
        {monthly(31, 3, 0), dt(2027, 1, 30, 3, 0), false},
        {monthly(31, 3, 0), dt(2027, 4, 30, 3, 0), true},
        {monthly(31, 3, 0), dt(2027, 4, 29, 3, 0), false},
        {monthly(31, 3, 0), dt(2028, 2, 29, 3, 0), true},
        {monthly(31, 3, 0), dt(2028, 2, 28, 3, 0), false},
        {monthly(31, 3, 0), dt(2027, 2, 28, 3, 0), true},
        {monthly(30, 3, 0), dt(2028, 2, 29, 3, 0), true},
        {monthly(30, 3, 0), dt(2028, 3, 1, 3, 0), false},
        {monthly(15, 15, 0), dt(2024, 5, 15, 15, 0, 30), true},
        {weekly("0000000", 3, 0), dt(2024, 1, 15, 3, 0), false},
        {weekly(kMonOnly, 3, 0), dt(2024, 1, 15, 3, 0), true},
        {weekly(kMonOnly, 3, 0), dt(2024, 1, 16, 3, 0), false},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(Common::isAutobackupDue(c.timing, local(c.now)), c.due)
          << zone << " day " << c.timing.day << " at " << show(c.now);
    }
    // A timing that would be due at this minute is not due once autoBackupFlg is cleared.
    S_AUTOBACKUP_TIMING off = monthly(31, 3, 0);
    off.autoBackupFlg = false;
    EXPECT_FALSE(Common::isAutobackupDue(off, local(dt(2027, 1, 31, 3, 0))));
  }
}

// The stored next due time must be the minute in which the trigger fires: for every day of
// two years, the next due time seen a minute before today's H:N is today's H:N exactly when
// the trigger fires today, and the last due time seen at H:N is today's then.
TEST(ScheduleDueMinute, NextDueTimeAgreesWithTheTriggerEveryDay) {
  ScopedTimeZone tz("Asia/Tokyo");
  std::vector<S_AUTOBACKUP_TIMING> timings;
  // Days 28 to 31 cover every short-month clamp at 23:45, and "0010100" selects Tuesday and
  // Thursday at midnight.
  for (int day : {1, 15, 28, 29, 30, 31}) timings.push_back(monthly(day, 23, 45));
  timings.push_back(weekly("0010100", 0, 0));
  for (const auto& timing : timings) {
    int dueDays = 0;
    // 731 days are all of 2027 and the leap year 2028 (365 + 366).
    for (int offset = 0; offset < 731; ++offset) {
      S_DATETIME today;
      // today is 1 January 2027 at the timing's hour and minute, moved on by offset days, so at is
      // exactly the minute the trigger would test.
      Common::calcDay(today, dt(2027, 1, 1, timing.hour, timing.minute), offset);
      const long long at = local(today);
      const bool due = Common::isAutobackupDue(timing, at);
      S_DATETIME next;
      S_DATETIME last;
      // Asked one minute earlier (at - 60), the next due time must be today's minute on precisely
      // the days the trigger fires, and the last due time asked at that minute must match
      // likewise.
      ASSERT_EQ(Common::getNextTimeAutobackupDatetime(next, timing, at - 60), 0);
      ASSERT_EQ(Common::getLastTimeAutobackupDatetime(last, timing, at), 0);
      EXPECT_EQ(next == today, due) << "day " << timing.day << " " << show(today);
      EXPECT_EQ(last == today, due) << "day " << timing.day << " " << show(today);
      if (due) {
        ++dueDays;
        // Seen from the due minute itself, the next one lies ahead and is due as well.
        ASSERT_EQ(Common::getNextTimeAutobackupDatetime(next, timing, at), 0);
        // From the due minute itself the next run must lie strictly later and must also satisfy
        // the trigger, so a stored next time is never one the trigger would skip.
        EXPECT_GT(local(next), at);
        EXPECT_TRUE(Common::isAutobackupDue(timing, local(next))) << show(next);
      }
    }
    // Monthly timings fire once a month, 24 times in two years, counting clamped days. The weekly
    // one fires twice in each of 104 full weeks, and the 3 days left over (Friday to Sunday, since
    // 1 January 2027 is a Friday) hold neither Tuesday nor Thursday, giving 208.
    EXPECT_EQ(dueDays, timing.backupTiming == '1' ? 24 : 2 * 104) << timing.day;
  }
}

// ---- Daylight saving (Europe/Berlin: 2026-03-29 02:00 -> 03:00, 2026-10-25 03:00 -> 02:00) --

int dueMinutesOn(const S_AUTOBACKUP_TIMING& timing, long long from, long long to,
                 long long* firstDue) {
  // Counts the minutes in [from, to) in which the trigger fires; stepping 60 seconds from a
  // minute-aligned start tests each minute once. A non-null firstDue receives the first due
  // instant.
  int count = 0;
  for (long long t = from; t < to; t += 60) {
    if (Common::isAutobackupDue(timing, t)) {
      if (count == 0 && firstDue) *firstDue = t;
      ++count;
    }
  }
  return count;
}

// At 02:00 on that day Berlin's clocks jump to 03:00, so 02:30 does not exist; a Sunday timing and
// a day-29 timing, both at 02:30, must report the run at 03:30 summer time.
TEST(ScheduleDaylightSaving, SkippedHourMovesTheDueTimeForward) {
  ScopedTimeZone tz("Europe/Berlin");
  const S_AUTOBACKUP_TIMING sundays = weekly(kSunOnly, 2, 30);
  const S_AUTOBACKUP_TIMING day29 = monthly(29, 2, 30);
  const long long movedDue = utc(2026, 3, 29, 1, 30);  // 03:30 summer time

  // Both timings land on the same day, so each must give the same moved result.
  for (const auto& timing : {sundays, day29}) {
    S_DATETIME next;
    ASSERT_EQ(Common::getNextTimeAutobackupDatetime(next, timing, utc(2026, 3, 28, 12, 0)), 0);
    EXPECT_EQ(show(next), show(dt(2026, 3, 29, 3, 30)));
    EXPECT_EQ(local(next), movedDue);
    // What the schedule file keeps (day and the timing's 02:30) names the same instant.
    EXPECT_EQ(local(dt(2026, 3, 29, 2, 30)), movedDue);

    // The run is neither lost nor doubled: exactly one due minute that day, the moved one.
    long long firstDue = 0;
    // From 22:00 UTC on the 28th to 22:00 UTC on the 29th the window takes in all of local 29
    // March, so the count shows the run is neither lost nor doubled.
    EXPECT_EQ(dueMinutesOn(timing, utc(2026, 3, 28, 22, 0), utc(2026, 3, 29, 22, 0), &firstDue), 1);
    EXPECT_EQ(firstDue, movedDue);

    // Inside the day but before the moved time, today is still ahead.
    ASSERT_EQ(Common::getNextTimeAutobackupDatetime(next, timing, utc(2026, 3, 29, 1, 10)), 0);
    EXPECT_EQ(local(next), movedDue);
    S_DATETIME last;
    // Asked at the moved minute itself, the last due time is that minute.
    ASSERT_EQ(Common::getLastTimeAutobackupDatetime(last, timing, movedDue), 0);
    EXPECT_EQ(local(last), movedDue);
  }

  // After the run the following week is back at 02:30 summer time.
  S_DATETIME next;
  // Asked from the moved run, next Sunday is back at 02:30, which in summer time is 00:30 UTC.
  ASSERT_EQ(Common::getNextTimeAutobackupDatetime(next, sundays, movedDue), 0);
  EXPECT_EQ(show(next), show(dt(2026, 4, 5, 2, 30)));
  EXPECT_EQ(local(next), utc(2026, 4, 5, 0, 30));
}

// At 03:00 summer time Berlin's clocks go back to 02:00, so 02:30 occurs twice, once at UTC+2 and
// once at UTC+1; the weekly run must take only the first.
TEST(ScheduleDaylightSaving, RepeatedHourRunsOnce) {
  ScopedTimeZone tz("Europe/Berlin");
  const S_AUTOBACKUP_TIMING sundays = weekly(kSunOnly, 2, 30);
  const long long firstOccurrence = utc(2026, 10, 25, 0, 30);   // 02:30 summer time
  const long long secondOccurrence = utc(2026, 10, 25, 1, 30);  // 02:30 winter time

  S_DATETIME next;
  ASSERT_EQ(Common::getNextTimeAutobackupDatetime(next, sundays, utc(2026, 10, 24, 12, 0)), 0);
  EXPECT_EQ(show(next), show(dt(2026, 10, 25, 2, 30)));
  EXPECT_EQ(local(next), firstOccurrence);

  long long firstDue = 0;
  // 22:00 UTC on the 24th to 23:00 UTC on the 25th is the whole local 25 October, which is 25
  // hours long here, and exactly one minute in it is due.
  EXPECT_EQ(dueMinutesOn(sundays, utc(2026, 10, 24, 22, 0), utc(2026, 10, 25, 23, 0), &firstDue),
            1);
  EXPECT_EQ(firstDue, firstOccurrence);
  // The second 02:30 is not due, or the run would repeat an hour later.
  EXPECT_FALSE(Common::isAutobackupDue(sundays, secondOccurrence));

  // Between the two 02:30s the next due time is already a week later, and the last is the
  // first occurrence.
  ASSERT_EQ(Common::getNextTimeAutobackupDatetime(next, sundays, firstOccurrence + 15 * 60), 0);
  // Between the two 02:30s this week's run has already passed, so next is a week on.
  EXPECT_EQ(show(next), show(dt(2026, 11, 1, 2, 30)));
  S_DATETIME last;
  ASSERT_EQ(Common::getLastTimeAutobackupDatetime(last, sundays, secondOccurrence), 0);
  // Asked at the second 02:30, the last due time is still the first one.
  EXPECT_EQ(local(last), firstOccurrence);
}

// ---- Timing text ----

TEST(ScheduleTimingText, MonthlyWeeklyAndUnset) {
  // With backupTiming cleared, the text is expected to be empty.
  S_AUTOBACKUP_TIMING unset = monthly(5, 3, 7);
  unset.backupTiming = 0;
  // The expected texts show minutes padded to two digits and hours unpadded; weekday names follow
  // the flags in a fixed order, with the Sunday flag's name last in the every-day text, and with
  // no day selected only the time follows the weekly prefix.
  struct Case {
    S_AUTOBACKUP_TIMING timing;
    const char* text;
  } cases[] = {
      {monthly(5, 3, 7), "毎月5日 3時07分"},
      {monthly(31, 23, 59), "毎月31日 23時59分"},
      {weekly("0101010", 9, 5), "毎週月水金 9時05分"},
      {weekly(kEveryDay, 0, 0), "毎週月火水木金土日 0時00分"},
      {weekly(kSunOnly, 12, 30), "毎週日 12時30分"},
      {weekly("0000000", 10, 0), "毎週 10時00分"},
      {unset, ""},
  };
  for (const auto& c : cases) {
    // Set beforehand so the unset case proves out is overwritten, not left with old content.
    std::string out = "stale";
    Common::getBackupTimingText(out, c.timing);
    EXPECT_EQ(out, c.text);
  }
}

}  // namespace
