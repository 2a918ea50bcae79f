/*
 * Tests the settings commands (folders, schedule, hidden, status) and the parsers behind them,
 * using a fixture that writes the account file without a service so that commands act on account
 * "acct1". Each test checks both the command's result and what BackupSettings loads from disk
 * afterwards. Several tests hold an InstanceLock, or write history entries, to show how an owner
 * of the data directory, or a running backup, changes which commands are refused and with which
 * code. Read-only commands such as list and status keep working throughout.
 */
#include "cli/SettingsCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "CliTestSupport.h"
#include "foundation/Error.h"
#include "history/Local.h"
#include "localfiles/InstanceLock.h"
#include "records/HistoryList.h"
#include "settings/BackupSettings.h"

namespace {

TEST(SettingsParseTest, Times) {
  // Hours 0 to 23 and minutes 00 to 59 pass. The hour may have one digit but the minute needs two,
  // a colon is required, and a non-digit anywhere fails.
  struct Case {
    const char* text;
    bool ok;
    int hour, minute;
  } cases[] = {{"09:05", true, 9, 5},  {"9:05", true, 9, 5},   {"23:59", true, 23, 59},
               {"00:00", true, 0, 0},  {"24:00", false, 0, 0}, {"12:60", false, 0, 0},
               {"12:5", false, 0, 0},  {"1205", false, 0, 0},  {":05", false, 0, 0},
               {"a1:05", false, 0, 0}, {"", false, 0, 0}};
  for (const auto& c : cases) {
    int h = -1, m = -1;
    EXPECT_EQ(SettingsCommands::parseTime(c.text, h, m), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(h, c.hour) << c.text;
      EXPECT_EQ(m, c.minute) << c.text;
    }
  }
}

TEST(SettingsParseTest, Weekdays) {
  bool week[7];
  // Weekday names match in any case, and the expected array shows index 0 is Monday and index 6 is
  // Sunday.
  ASSERT_TRUE(SettingsCommands::parseWeekdays("mon,WED,fri", week));
  const bool expected[7] = {true, false, true, false, true, false, false};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(week[i], expected[i]) << i;
  ASSERT_TRUE(SettingsCommands::parseWeekdays("sun", week));
  EXPECT_TRUE(week[6]);
  // Empty input, empty items from a leading or trailing comma, full day names and other separators
  // are all refused.
  for (const char* bad : {"", "mon,", "monday", "mon;tue", ",sun"}) {
    EXPECT_FALSE(SettingsCommands::parseWeekdays(bad, week)) << bad;
  }
}

class SettingsCommandsTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // Every test starts signed in as acct1/demo, with no service behind it.
    signInOffline();
  }
  // Builds a new BackupSettings and loads it from disk on each call, failing the test if the load
  // does not return 0, so every check sees what was actually saved.
  BackupSettings load() {
    BackupSettings s("acct1", dataDir_);
    EXPECT_EQ(s.load(), 0);
    return s;
  }
};

TEST_F(SettingsCommandsTest, NotSignedInIsRefused) {
  // Removing the account file alone is enough to count as not signed in.
  std::filesystem::remove(dataDir_ + "/" + CliContext::kAccountFile);
  auto r = run({"folders", "list"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("not signed in"), std::string::npos);
}

TEST_F(SettingsCommandsTest, AddsListsAndRemovesFolders) {
  const std::string a = makeDir("src/a");
  const std::string b = makeDir("src/日本語");
  EXPECT_EQ(run({"folders", "add", a}).exit, 0);
  // Relative paths are taken from where the program started, not the data directory.
  ASSERT_EQ(::chdir(root_.c_str()), 0);
  EXPECT_EQ(run({"folders", "add", "src/日本語/"}).exit, 0);
  auto list = run({"folders", "list"});
  // Plain output is one path per line, in the order the folders were added.
  EXPECT_EQ(list.out, a + "\n" + b + "\n");
  auto json = run({"--json", "folders", "list"});
  EXPECT_NE(json.out.find("\"path\":\"" + b + "\""), std::string::npos) << json.out;
  // JSON output starts with ok and code, before the command's own fields.
  EXPECT_EQ(json.out.rfind("{\"ok\":true,\"code\":0,", 0), 0u) << json.out;

  EXPECT_EQ(run({"folders", "remove", a}).exit, 0);
  BackupSettings s = load();
  ASSERT_EQ(s.getBackupFolderDataCount(), 1);
  EXPECT_EQ(s.getBackupFolderData(0)->getFolderPath(), b);
  // Each folder records when it was added, as a fourteen-character text.
  EXPECT_EQ(s.getBackupFolderData(0)->getAddDate().size(), 14u);

  auto missing = run({"folders", "remove", a});
  EXPECT_EQ(missing.exit, 1);
  // Removing a folder that is not configured fails with exit 1 and a single message line.
  EXPECT_EQ(missing.err, std::string(Error::getErrorMessage(1004)) + "\n");
}

TEST_F(SettingsCommandsTest, EligibilityChecksOnceSetUp) {
  const std::string top = makeDir("top");
  makeDir("top/inner");
  makeDir(".hidden");
  // Setting a schedule first completes setup; after that, add checks each new path against the
  // folders already configured.
  ASSERT_EQ(run({"schedule", "monthly", "1", "03:00"}).exit, 0);
  ASSERT_EQ(run({"folders", "add", top}).exit, 0);
  // A folder inside a configured one, the configured one itself, a hidden folder, a missing path
  // and /proc each have an expected refusal code.
  struct Case {
    std::string path;
    int code;
  } cases[] = {{top + "/inner", 8020},
               {top, 8021},
               {root_ + "/.hidden", 8027},
               {root_ + "/nowhere", 1004},
               {"/proc", 8014 /* shown as 8027 */}};
  cases[4].code = 8027;
  for (const auto& c : cases) {
    auto r = run({"folders", "add", c.path});
    EXPECT_EQ(r.exit, 1) << c.path;
    EXPECT_EQ(r.err, std::string(Error::getErrorMessage(c.code)) + "\n") << c.path;
  }
  // None of the refused adds changed the saved folders.
  EXPECT_EQ(load().getBackupFolderDataCount(), 1);
}

TEST_F(SettingsCommandsTest, QuestionsNeedYes) {
  // The test needs an existing /usr/local and is skipped without one.
  if (!std::filesystem::is_directory("/usr/local")) GTEST_SKIP() << "no /usr/local";
  auto refused = run({"folders", "add", "/usr/local"});
  EXPECT_EQ(refused.exit, 1);
  // Without --yes the question's message starts the error output and nothing is saved; with --yes
  // the same add succeeds.
  EXPECT_EQ(refused.err.rfind(Error::getErrorMessage(8015), 0), 0u) << refused.err;
  EXPECT_EQ(load().getBackupFolderDataCount(), 0);
  EXPECT_EQ(run({"folders", "add", "/usr/local", "--yes"}).exit, 0);
  EXPECT_EQ(load().getBackupFolderDataCount(), 1);
}

TEST_F(SettingsCommandsTest, TimingCompletesSetupAndShowsItsText) {
  auto monthly = run({"schedule", "monthly", "31", "9:05"});
  ASSERT_EQ(monthly.exit, 0) << monthly.err;
  // The printed timing shows the hour without padding: "9:05" becomes 9時05分.
  EXPECT_EQ(monthly.out, "毎月31日 9時05分\n");
  BackupSettings s = load();
  // Setting a timing marks setup completed and turns automatic backup on.
  EXPECT_TRUE(s.checkInitializeCompleted());
  EXPECT_TRUE(s.getAutoBackupFlg());
  EXPECT_EQ(s.getBackupTimingDay(), 31);

  auto weekly = run({"schedule", "weekly", "mon,wed,fri", "21:30"});
  ASSERT_EQ(weekly.exit, 0) << weekly.err;
  EXPECT_EQ(weekly.out, "毎週月水金 21時30分\n");
  s = load();
  EXPECT_EQ(s.getBackupTiming(), '2');
  EXPECT_EQ(s.getBackupTimingDay(), 31);  // kept for a switch back
  EXPECT_TRUE(s.getBackupTimingWeekWed());
  EXPECT_FALSE(s.getBackupTimingWeekTue());

  // Day 0, day 32, an unknown weekday and hour 25 are each refused, and the hour saved by the
  // weekly run (21) stays.
  for (auto args : {std::initializer_list<std::string>{"schedule", "monthly", "0", "9:05"},
                    {"schedule", "monthly", "32", "9:05"},
                    {"schedule", "weekly", "xyz", "9:05"},
                    {"schedule", "weekly", "mon", "25:00"}}) {
    EXPECT_EQ(run(args).exit, 1);
  }
  EXPECT_EQ(load().getBackupTimingHour(), 21);
}

TEST_F(SettingsCommandsTest, SwitchNeedsADestination) {
  // Turning automatic backup off always works; turning it on needs a destination folder id, which
  // this test writes straight into the settings file.
  ASSERT_EQ(run({"schedule", "off"}).exit, 0);
  EXPECT_FALSE(load().getAutoBackupFlg());
  auto on = run({"schedule", "on"});
  EXPECT_EQ(on.exit, 1);
  EXPECT_EQ(on.err, std::string(Error::getErrorMessage(8023)) + "\n");

  BackupSettings s = load();
  s.setToFolderId("f123");
  ASSERT_EQ(s.save(), 0);
  EXPECT_EQ(run({"schedule", "on"}).exit, 0);
  EXPECT_TRUE(load().getAutoBackupFlg());
}

TEST_F(SettingsCommandsTest, HiddenFlag) {
  EXPECT_EQ(run({"hidden", "off"}).exit, 0);
  EXPECT_FALSE(load().getHideFileBackupFlg());
  auto json = run({"--json", "hidden", "on"});
  EXPECT_EQ(json.out, "{\"ok\":true,\"code\":0,\"hiddenFiles\":true}\n");
  EXPECT_TRUE(load().getHideFileBackupFlg());
}

TEST_F(SettingsCommandsTest, SecondOwnerIsRefusedReadersAreNot) {
  // The test process holds this lock itself, so holder reports this pid.
  InstanceLock other(dataDir_);
  ASSERT_EQ(other.acquire(), 0);
  EXPECT_EQ(InstanceLock::holder(dataDir_), ::getpid());
  // A changing command is refused with the lock's code, and the flag keeps its saved value, while
  // list and status still run.
  auto r = run({"hidden", "off"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, std::string(Error::getErrorMessage(9007)) + "\n");
  EXPECT_TRUE(load().getHideFileBackupFlg());
  EXPECT_EQ(run({"folders", "list"}).exit, 0);
  EXPECT_EQ(run({"status"}).exit, 0);
}

TEST_F(SettingsCommandsTest, LockIsFreeAgainAfterACommand) {
  EXPECT_EQ(run({"hidden", "off"}).exit, 0);
  // Holder 0 means nothing holds the lock once a command has returned.
  EXPECT_EQ(InstanceLock::holder(dataDir_), 0);
  InstanceLock next(dataDir_);
  EXPECT_EQ(next.acquire(), 0);
}

TEST_F(SettingsCommandsTest, StatusShowsTheSettings) {
  const std::string a = makeDir("a");
  ASSERT_EQ(run({"schedule", "weekly", "sun", "04:00"}).exit, 0);
  ASSERT_EQ(run({"folders", "add", a}).exit, 0);
  auto r = run({"--json", "status"});
  ASSERT_EQ(r.exit, 0);
  EXPECT_NE(r.out.find("\"loginId\":\"demo\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"folders\":[\"" + a + "\"]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"timing\":\"毎週日 4時00分\""), std::string::npos) << r.out;
  // Only the presence of the next due time is checked, because its value depends on the current
  // time.
  EXPECT_NE(r.out.find("\"nextDue\":\""), std::string::npos) << r.out;
  // No run is going, so the running list is empty.
  EXPECT_NE(r.out.find("\"running\":[]"), std::string::npos) << r.out;
}

TEST_F(SettingsCommandsTest, ADamagedFileIsToldOnceOnStandardErrorAndDoesNotStopCommands) {
  const std::string a = makeDir("a");
  ASSERT_EQ(run({"folders", "add", a}).exit, 0);
  const struct {
    const char* file;
    std::initializer_list<std::string> command;
  } cases[] = {
      {"ORBBackupSettings.dat", {"--json", "status"}},
      {"ORBBackupHistoryList.dat", {"--json", "backup", "history"}},
  };
  // Each file is overwritten with one byte. The first command still succeeds, names the file in
  // corner brackets on standard error and removes it, so the second command reports nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dataDir_ + "/acct1/" + c.file;
    std::ofstream(path, std::ios::trunc) << "x";
    auto first = run(c.command);
    EXPECT_EQ(first.exit, 0) << first.err;
    EXPECT_EQ(first.out.rfind("{\"ok\":true", 0), 0u) << first.out;
    EXPECT_NE(first.err.find("「" + path + "」"), std::string::npos) << first.err;
    EXPECT_FALSE(std::filesystem::exists(path));
    auto second = run(c.command);
    EXPECT_EQ(second.exit, 0);
    EXPECT_EQ(second.err, "");
  }
  // The damaged settings were dropped, so the folder list is empty and the same folder can be
  // added again.
  EXPECT_NE(run({"--json", "status"}).out.find("\"folders\":[]"), std::string::npos);
  EXPECT_EQ(run({"folders", "add", a}).exit, 0);  // the settings work again
}

// Another process (here a lock this test holds) owns the data directory and backs up a
// configured folder: the changes are refused with the guard's code, not the lock's, and the
// settings file stays as it was.
TEST_F(SettingsCommandsTest, ChangesWhileTheOwnerBacksUpAFolderAreRefusedWithTheGuardsCode) {
  const std::string a = makeDir("a");
  ASSERT_EQ(run({"folders", "add", a}).exit, 0);
  BackupSettings s = load();
  // The folder is tied to run id "run-a", and the history entry below has that id and the status
  // that is later changed to end the run, so the folder counts as being backed up.
  s.getBackupFolderData(0)->setClientAutobackupId("run-a");
  s.setToFolderId("f123");
  ASSERT_EQ(s.save(), 0);
  HistoryList history;
  HistoryData entry;
  entry.setClientAutobackupId("run-a");
  entry.setFromFolder(a);
  entry.setStatus('0');
  entry.setExecMode('1');
  ASSERT_EQ(history.addHistoryData(entry, HistoryList::kAtHead), 0);
  ASSERT_EQ(Local::saveBackupHistoryList(history, dataDir_, "acct1"), 0);
  std::string path;
  ASSERT_EQ(s.getSettingsFilepath(path), 0);
  // Reads the settings file's bytes, so each refused command can be checked to have left it byte
  // for byte unchanged.
  auto bytes = [&path] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes();

  InstanceLock other(dataDir_);
  ASSERT_EQ(other.acquire(), 0);
  struct Case {
    std::initializer_list<std::string> args;
    int code;
  };
  // Settings changes get one code; removing the running folder or starting a run gets another;
  // adding a new folder gets the lock's code.
  const Case cases[] = {{{"schedule", "off"}, 8005},
                        {{"schedule", "weekly", "mon", "10:00"}, 8005},
                        {{"hidden", "off"}, 8005},
                        {{"setup", "--to-folder", "x"}, 8005},
                        {{"folders", "remove", a}, 8004},
                        {{"backup", "run"}, 8004},
                        {{"folders", "add", makeDir("b")}, 9007}};
  for (const Case& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.exit, 1) << *c.args.begin();
    EXPECT_EQ(r.err, std::string(Error::getErrorMessage(c.code)) + "\n") << *c.args.begin();
    EXPECT_EQ(bytes(), before) << *c.args.begin();
  }
  auto status = run({"--json", "status"});
  // Status and the folder list both report the run taken from the history entry.
  EXPECT_NE(status.out.find("\"backupRunning\":true"), std::string::npos) << status.out;
  auto list = run({"--json", "folders", "list"});
  EXPECT_NE(list.out.find("\"running\":true"), std::string::npos) << list.out;

  // The run ended: only the lock refuses.
  history.getHistoryData(0)->setStatus('1');
  ASSERT_EQ(Local::saveBackupHistoryList(history, dataDir_, "acct1"), 0);
  // With the run ended, the same command falls back to the lock's code, and status no longer
  // reports a running backup.
  EXPECT_EQ(run({"hidden", "off"}).err, std::string(Error::getErrorMessage(9007)) + "\n");
  EXPECT_NE(run({"--json", "status"}).out.find("\"backupRunning\":false"), std::string::npos);
}

}  // namespace
