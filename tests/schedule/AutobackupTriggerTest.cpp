/*
 * Tests the timer-driven automatic backup trigger: when a tick is due, how a round runs each
 * configured folder in turn, how busy or missing folders are recorded, how login repairs the
 * history, and how user runs are refused. The fixture extends RunFixture with backup settings
 * wired into the manager, a second data folder, a FixedClock that each test sets before a tick,
 * and a trigger built on the fixture's loop, history, manager and host. TZ is forced to UTC for
 * the fixture's lifetime, so at() builds instants whose local fields equal the given numbers.
 * Tests call tmrBackup_Tick or startMinuteWatch directly, then pump the loop until the round and
 * every controller are done.
 */
#include <stdlib.h>
#include <time.h>

#include <atomic>

#include "foundation/Common.h"
#include "platform/Clock.h"
#include "schedule/AutobackupNextSchedule.h"
#include "schedule/AutobackupTrigger.h"
#include "schedule/Schedule.h"
#include "settings/BackupSettings.h"
#include "support/RunFixture.h"

using namespace libs_test;

namespace {

// The due arithmetic is local time: the tests fix the zone.
class ScopedUtc {
 public:
  // Records whether TZ was set and what its value was, so the destructor restores it exactly, or
  // unsets it if it was absent.
  ScopedUtc() {
    const char* tz = getenv("TZ");
    if (tz) previous_ = tz;
    had_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~ScopedUtc() {
    if (had_) {
      setenv("TZ", previous_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string previous_;
  bool had_ = false;
};

// Turns calendar fields into epoch seconds through the code's own getLocalTime, so the tests and
// the trigger share one conversion.
std::time_t at(int year, int month, int day, int hour, int minute, int second = 0) {
  return static_cast<std::time_t>(
      Common::getLocalTime(S_DATETIME{year, month, day, hour, minute, second}));
}

class AutobackupTriggerTest : public RunFixture {
 protected:
  // Settings must be attached to the manager and given a destination before any tick, and root2
  // must exist or its folder would fail the way the vanished folder does.
  AutobackupTriggerTest() {
    backups.setBackupSettings(&settings);
    settings.setToFolderId("TO");
    std::filesystem::create_directories(root2);
  }

  // Appends a folder with a fixed add date; the user-run test shows that an empty id is replaced
  // by a 32-character one when the folder runs.
  void addFolder(const std::string& path, const std::string& id = "") {
    BackupFolderData folder;
    folder.setFolderPath(path);
    folder.setAddDate("20250101000000");
    folder.setClientAutobackupId(id);
    settings.addBackupFolderData(folder);
  }

  void monthly(int day, int hour, int minute) {
    settings.setBackupTiming('1');
    settings.setBackupTimingDay(day);
    settings.setBackupTimingHour(hour);
    settings.setBackupTimingMin(minute);
  }

  // Idle means no folder index is in progress and the manager holds no controllers; both must be
  // true before the next case or step starts.
  void waitForIdle() {
    ASSERT_TRUE(loop.runUntil(
        [&] { return trigger.getExecBackupFolderIdx() < 0 && backups.getControllerCount() == 0; },
        std::chrono::seconds(60)));
  }

  ScopedUtc utc;
  std::string root2 = dir.path() + "/data2";
  BackupSettings settings{"acct", dir.path()};
  FixedClock clock;
  // Members are initialized in declaration order, so the trigger comes after the settings and
  // clock it refers to.
  AutobackupTrigger trigger{loop, settings, backupHistory, backups, &host, clock};
};

// Monthly cases fix the time at 03:00 and vary the day. A day past the month's end falls on its
// last day, so 31 matches 30 April, 28 February 2027 and 29 February 2028; 28 February 2028 is not
// the last day and does not match.
TEST_F(AutobackupTriggerTest, DueOnlyInTheConfiguredMinuteOfADueDay) {
  struct Case {
    char timing;
    int day;
    std::time_t now;
    bool due;
  } cases[] = {
      {'1', 31, at(2027, 1, 31, 3, 0), true},
      {'1', 31, at(2027, 4, 30, 3, 0, 59), true},  // the month's last day stands for the 31st
      {'1', 31, at(2027, 2, 28, 3, 0), true},
      {'1', 31, at(2028, 2, 29, 3, 0), true},  // leap year
      {'1', 31, at(2028, 2, 28, 3, 0), false},
      {'1', 30, at(2032, 2, 29, 3, 0), true},  // leap year, another minute than above
      {'1', 31, at(2027, 4, 29, 3, 0), false},
      {'1', 31, at(2027, 1, 31, 3, 1), false},  // a minute late
      {'1', 31, at(2027, 1, 31, 2, 59), false},
      {'2', 0, at(2027, 1, 4, 3, 0), true},   // Monday
      {'2', 0, at(2027, 1, 5, 3, 0), false},  // Tuesday
  };
  for (const Case& c : cases) {
    // The nested ScopedUtc sets UTC again and, at the end of each pass, restores the value the
    // outer one set.
    ScopedUtc again;
    settings.setBackupTiming(c.timing);
    settings.setBackupTimingDay(c.day);
    settings.setBackupTimingHour(3);
    settings.setBackupTimingMin(0);
    // Monday is enabled in every case but matters only to the weekly ('2') cases, where 4 January
    // 2027 is a Monday and the 5th a Tuesday.
    settings.setBackupTimingWeekMon(true);
    clock.set(c.now);
    std::int32_t before = backupList.getHistoryDataCount();
    // A folder is added only on the first case; after that, the change in the history count shows
    // whether the tick started a run.
    if (settings.getBackupFolderDataCount() == 0) addFolder(root);
    trigger.tmrBackup_Tick();
    EXPECT_EQ(backupList.getHistoryDataCount() - before, c.due ? 1 : 0)
        << c.timing << c.day << " at " << c.now;
    // Waits until the round is done so that a run cannot overlap the next case.
    waitForIdle();
  }
  EXPECT_TRUE(AutobackupTrigger::isLeapYear(2028));
  // 2100 is divisible by 100 but not by 400, so it is not a leap year.
  EXPECT_FALSE(AutobackupTrigger::isLeapYear(2100));
  EXPECT_EQ(AutobackupTrigger::getLastDay(2027, 2), 28);
}

// Two ticks: the first is weekly with no weekday chosen, the second monthly on a matching day and
// time but with automatic backup off; neither adds history or sets a folder index.
TEST_F(AutobackupTriggerTest, WeeklyWithoutWeekdayOrAutomaticOffIsNeverDue) {
  addFolder(root);
  settings.setBackupTiming('2');
  settings.setBackupTimingHour(3);
  clock.set(at(2027, 1, 4, 3, 0));
  trigger.tmrBackup_Tick();
  monthly(4, 3, 0);
  settings.setAutoBackupFlg(false);
  trigger.tmrBackup_Tick();
  EXPECT_EQ(backupList.getHistoryDataCount(), 0);
  EXPECT_EQ(trigger.getExecBackupFolderIdx(), -1);
}

TEST_F(AutobackupTriggerTest, ARoundRunsEachFolderOnceAndWritesTheNextDueTime) {
  addFolder(root);
  addFolder(root2);
  writeFile(root + "/a.txt", "a");
  monthly(10, 3, 0);
  // The first tick, five seconds into the due minute, starts folder 0.
  clock.set(at(2027, 3, 10, 3, 0, 5));
  trigger.tmrBackup_Tick();
  EXPECT_EQ(trigger.getExecBackupFolderIdx(), 0);
  clock.set(at(2027, 3, 10, 3, 0, 40));
  trigger.tmrBackup_Tick();  // same minute, round going: nothing new
  // Only folder 0's record exists so far; folder 1 starts after it finishes.
  EXPECT_EQ(backupList.getHistoryDataCount(), 1);
  waitForIdle();
  // Once idle, both folders have a record, and the list keeps the newest first.
  ASSERT_EQ(backupList.getHistoryDataCount(), 2);
  // The round ended within its due minute: a tick in that minute does not start another.
  clock.set(at(2027, 3, 10, 3, 0, 50));
  trigger.tmrBackup_Tick();
  EXPECT_EQ(trigger.getExecBackupFolderIdx(), -1);

  // Index 0 holds the newest record, so the second folder's run is at 0 and the first folder's at
  // 1.
  const HistoryData* second = backupList.getHistoryData(0);
  const HistoryData* first = backupList.getHistoryData(1);
  EXPECT_EQ(first->getFromFolder(), root);
  EXPECT_EQ(second->getFromFolder(), root2);
  for (const HistoryData* h : {first, second}) {
    EXPECT_EQ(h->getStatus(), '1');
    EXPECT_EQ(h->getExecMode(), '1');
    EXPECT_EQ(h->getToFileId(), "TO");
    // The from-file id equals the folder's add date.
    EXPECT_EQ(h->getFromFileId(), "20250101000000");
  }
  // Each folder's run starts when its turn comes.
  EXPECT_EQ(first->getStartAt(), "20270310030005");
  // The second start time is the clock value set before waiting, 03:00:40, because the clock did
  // not move while the second folder's turn came.
  EXPECT_EQ(second->getStartAt(), "20270310030040");
  // The folder keeps the client autobackup id that its run recorded.
  EXPECT_EQ(settings.getBackupFolderData(0)->getClientAutobackupId(),
            first->getClientAutobackupId());
  AutobackupNextSchedule schedule("acct", dir.path());
  ASSERT_EQ(schedule.load(), 0);
  // After the round, the schedule file holds the next due date, 10 April.
  EXPECT_EQ(schedule.getBackupTimingMonth(), 4);
  EXPECT_EQ(schedule.getBackupTimingDay(), 10);
  EXPECT_EQ(schedule.getBackupFolderDataCount(), 2);
}

TEST_F(AutobackupTriggerTest, AFolderStillRunningIsRecordedAsNotRunAndSkipped) {
  // A run of the first folder started by the user is still sending.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> blocked{false};
  // The fake service blocks its first send of root until release is set; exchange makes sure only
  // that first call waits.
  service.onFolder = [&](const std::string& path) {
    if (path == root && !blocked.exchange(true)) released.wait();
    return 0;
  };
  HistoryData* userRun = addBackupRecord("busy");
  ASSERT_EQ(backups.execBackup(userRun, '2'), 0);
  // Folder 0 shares the user run's id, busy, so the trigger finds that folder already running.
  addFolder(root, "busy");
  addFolder(root2);
  monthly(10, 3, 0);
  clock.set(at(2027, 3, 10, 3, 0));
  trigger.tmrBackup_Tick();
  // The round ends while the user run is still blocked, which shows the round did not wait for it.
  ASSERT_TRUE(loop.runUntil([&] { return trigger.getExecBackupFolderIdx() < 0; },
                            std::chrono::seconds(60)));
  release.set_value();
  waitForIdle();

  // Newest first: folder 2's run, folder 1's skipped turn, the user's run.
  ASSERT_EQ(backupList.getHistoryDataCount(), 3);
  EXPECT_EQ(backupList.getHistoryData(1)->getFromFolder(), root);
  // The skipped turn is recorded with status '3', and the folder keeps the busy id.
  EXPECT_EQ(backupList.getHistoryData(1)->getStatus(), '3');
  EXPECT_EQ(backupList.getHistoryData(0)->getFromFolder(), root2);
  EXPECT_EQ(backupList.getHistoryData(0)->getStatus(), '1');
  EXPECT_EQ(settings.getBackupFolderData(0)->getClientAutobackupId(), "busy");
  EXPECT_EQ(userRun->getStatus(), '1');
  // Only the automatic run that ran is reported: not the skipped turn, not the user's run.
  ASSERT_EQ(host.ended.size(), 1u);
  EXPECT_EQ(host.ended[0].getFromFolder(), root2);
}

TEST_F(AutobackupTriggerTest, AFolderThatVanishedIsRecordedAsFailedAndTheRoundGoesOn) {
  // This path is never created; its run fails with 1004 reported to the host, and the round still
  // goes on to root2.
  addFolder(dir.path() + "/vanished");
  addFolder(root2);
  monthly(10, 3, 0);
  clock.set(at(2027, 3, 10, 3, 0));
  trigger.tmrBackup_Tick();
  waitForIdle();
  ASSERT_EQ(backupList.getHistoryDataCount(), 2);
  // The failed folder's record ends with status '2' and error status '9'.
  EXPECT_EQ(backupList.getHistoryData(1)->getStatus(), '2');
  EXPECT_EQ(backupList.getHistoryData(1)->getErrorStatus(), '9');
  EXPECT_EQ(backupList.getHistoryData(0)->getStatus(), '1');
  EXPECT_EQ(host.errors, std::vector<int>{1004});
  // The host hears of each run's end with its final record, the failed one first.
  ASSERT_EQ(host.ended.size(), 2u);
  EXPECT_EQ(host.ended[0].getFromFolder(), dir.path() + "/vanished");
  EXPECT_EQ(host.ended[0].getStatus(), '2');
  EXPECT_EQ(host.ended[0].getErrorStatus(), '9');
  EXPECT_EQ(host.ended[1].getFromFolder(), root2);
  EXPECT_EQ(host.ended[1].getStatus(), '1');
}

TEST_F(AutobackupTriggerTest, LoginRepairsStaleRunsAndRecordsMissedOnes) {
  addFolder(root);
  addFolder(root2);
  monthly(10, 3, 0);
  {
    // The saved schedule says 10 February 03:00, a month before the 10 March due time the settings
    // give.
    AutobackupNextSchedule saved("acct", dir.path());
    saved.setAutoBackupFlg(true);
    saved.setBackupTimingYear(2027);
    saved.setBackupTimingMonth(2);
    saved.setBackupTimingDay(10);
    saved.setBackupTimingHour(3);
    for (int i = 0; i < 2; ++i) saved.addBackupFolderData(settings.getBackupFolderData(i));
    ASSERT_EQ(saved.save(), 0);
  }
  // Adds an entry at the head of the history, so later calls sit nearer index 0.
  auto add = [&](const char* id, const std::string& folder, const char* start, const char* end,
                 char status, char mode) {
    HistoryData h;
    h.setClientAutobackupId(id);
    h.setFromFolder(folder);
    h.setStartAt(start);
    h.setEndAt(end);
    h.setStatus(status);
    h.setExecMode(mode);
    backupHistory.update([&](HistoryList& l) { l.addHistoryData(h, HistoryList::kAtHead); });
  };
  // crashed has status '0' and no end time; ended has status '0' but has an end time.
  add("crashed", root, "20270201000000", "", '0', '1');
  add("ended", root, "20270202000000", "20270202000100", '0', '1');
  add("byuser", root, "20270310040000", "20270310040100", '1', '2');  // by hand: no cover
  // done covers the 10 March 03:00 turn for root2, so only root's turn for that date is missing.
  add("done", root2, "20270310030000", "20270310030100", '1', '1');
  // The repair runs two days after the 10 March due time.
  clock.set(at(2027, 3, 12, 12, 0));

  bool changed = false;
  // Expected result: crashed becomes failed with error '9', ended becomes '1', and a missed record
  // for root at 10 March 03:00 with a new 32-character id is added at the head. The list is then
  // saved and the schedule moves on to 10 April.
  ASSERT_EQ(trigger.adjustAutobackupHistory(changed), 0);
  EXPECT_TRUE(changed);
  ASSERT_EQ(backupList.getHistoryDataCount(), 5);
  const HistoryData* missed = backupList.getHistoryData(0);
  EXPECT_EQ(missed->getFromFolder(), root);
  EXPECT_EQ(missed->getStatus(), '3');
  EXPECT_EQ(missed->getExecMode(), '1');
  EXPECT_EQ(missed->getStartAt(), "20270310030000");
  EXPECT_EQ(missed->getClientAutobackupId().size(), 32u);
  const HistoryData* crashed =
      backupList.getHistoryData(HistoryList::kByClientAutobackupId, "crashed");
  EXPECT_EQ(crashed->getStatus(), '2');
  EXPECT_EQ(crashed->getErrorStatus(), '9');
  EXPECT_EQ(backupList.getHistoryData(HistoryList::kByClientAutobackupId, "ended")->getStatus(),
            '1');
  EXPECT_EQ(store.backupList.getHistoryDataCount(), 5);  // saved

  AutobackupNextSchedule next("acct", dir.path());
  ASSERT_EQ(next.load(), 0);
  EXPECT_EQ(next.getBackupTimingMonth(), 4);
  EXPECT_EQ(next.getBackupTimingDay(), 10);

  // The repair is done: nothing is due any more.
  ASSERT_EQ(trigger.adjustAutobackupHistory(changed), 0);
  // The second call finds nothing to change and reports changed as false.
  EXPECT_FALSE(changed);
  EXPECT_EQ(backupList.getHistoryDataCount(), 5);
}

TEST_F(AutobackupTriggerTest, UserRunIsRefusedWith8004WhileAnyFolderRuns) {
  addFolder(root);
  addFolder(root2);
  clock.set(at(2027, 3, 10, 9, 30));
  bool done = false;
  // execUserBackup takes a folder index, gives the folder a 32-character id if it has none, and
  // starts a mode '2' run.
  ASSERT_EQ(trigger.execUserBackup(0, [&](ORBBackupState2WindowController&) { done = true; }), 0);
  const std::string id = settings.getBackupFolderData(0)->getClientAutobackupId();
  ASSERT_EQ(id.size(), 32u);
  EXPECT_EQ(backups.checkExecBackup(id), '2');
  // While that run is active, a user run of the other folder is refused with 8004.
  EXPECT_EQ(trigger.execUserBackup(1), 8004);
  ASSERT_TRUE(loop.runUntil([&] { return done; }, std::chrono::seconds(60)));
  ASSERT_EQ(backupList.getHistoryDataCount(), 1);
  EXPECT_EQ(backupList.getHistoryData(0)->getExecMode(), '2');
  EXPECT_EQ(backupList.getHistoryData(0)->getStartAt(), "20270310093000");
  EXPECT_EQ(backupList.getHistoryData(0)->getStatus(), '1');
  // Index 7 is past the two folders and returns 9999.
  EXPECT_EQ(trigger.execUserBackup(7), 9999);
}

}  // namespace

// startMinuteWatch takes the clock as the last tick. A later tick starts a run when a due minute
// lies after that last tick and at most ten minutes before the tick's own minute: 03:10:59 is
// still in time, 03:11:00 is not.
TEST_F(AutobackupTriggerTest, ALateTickStillStartsADueMinuteItSkipped) {
  addFolder(root);
  monthly(10, 3, 0);
  struct Case {
    std::time_t lastTick;
    std::time_t tick;
    bool starts;
  } cases[] = {
      {at(2027, 3, 10, 2, 59, 30), at(2027, 3, 10, 3, 0, 30), true},   // on time
      {at(2027, 3, 10, 2, 59, 30), at(2027, 3, 10, 3, 4, 10), true},   // an alert held it
      {at(2027, 3, 10, 2, 59, 30), at(2027, 3, 10, 3, 10, 59), true},  // ten minutes late
      {at(2027, 3, 10, 2, 59, 30), at(2027, 3, 10, 3, 11, 0), false},  // too late
      {at(2027, 3, 10, 3, 0, 30), at(2027, 3, 10, 3, 2, 0), false},    // looked at already
      {at(2027, 3, 10, 2, 50, 0), at(2027, 3, 10, 2, 58, 0), false},   // nothing due yet
  };
  for (const Case& c : cases) {
    clock.set(c.lastTick);
    trigger.startMinuteWatch();
    const std::int32_t before = backupList.getHistoryDataCount();
    clock.set(c.tick);
    trigger.tmrBackup_Tick();
    EXPECT_EQ(backupList.getHistoryDataCount() - before, c.starts ? 1 : 0) << c.tick;
    // Waits for each case's run to end before the next case sets the clock.
    waitForIdle();
  }
  // None of these late starts or skips reports an error to the host.
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(AutobackupTriggerTest, AGapLongerThanTheCatchUpIsRecordedAsMissedRuns) {
  addFolder(root);
  monthly(10, 3, 0);
  clock.set(at(2027, 3, 10, 2, 0));
  // Writing the schedule at 02:00 makes 03:00 that day the next due time.
  ASSERT_EQ(Common::makeAutobackupNextSchedule(&settings, at(2027, 3, 10, 2, 0)), 0);
  trigger.startMinuteWatch();
  // The machine slept from 2:00 to 5:00 through the 3:00 run.
  clock.set(at(2027, 3, 10, 5, 0, 20));
  // The tick at 05:00:20 is past the catch-up window, so instead of running it records the 03:00
  // turn with status '3', reports 8022 and starts no round.
  trigger.tmrBackup_Tick();
  ASSERT_EQ(backupList.getHistoryDataCount(), 1);
  EXPECT_EQ(backupList.getHistoryData(0)->getStatus(), '3');
  EXPECT_EQ(backupList.getHistoryData(0)->getStartAt(), "20270310030000");
  EXPECT_EQ(host.errors, std::vector<int>{8022});
  EXPECT_EQ(trigger.getExecBackupFolderIdx(), -1);
  // The next due time moved on: the next tick records nothing more.
  clock.set(at(2027, 3, 10, 5, 1, 20));
  trigger.tmrBackup_Tick();
  EXPECT_EQ(backupList.getHistoryDataCount(), 1);
  EXPECT_EQ(host.errors.size(), 1u);
}
