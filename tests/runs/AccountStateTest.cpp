/*
 * Checks AccountState, which loads one account's settings, notice data, and backup and restore
 * histories from a directory for a given login. It binds the backup and restore managers to that
 * login and history, so a run's end is saved to the account's history file. A damaged file is
 * replaced from its sound ".old" copy. If no sound copy exists, the file is moved aside under a
 * timestamped ".damaged-" name and reported once through takeDamageNotices. The fixture builds one
 * state over a temporary directory, a main loop, a fake service and a run host, and each test
 * loads it with a login.
 */
#include "runs/AccountState.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <vector>

#include "engine/LocalRunHistoryStore.h"
#include "engine/SharedHistoryList.h"
#include "history/Local.h"
#include "platform/MainLoop.h"
#include "runs/ORBBackupManagement.h"
#include "runs/ORBRestoreManagement.h"
#include "runs/RunHost.h"
#include "settings/BackupSettings.h"
#include "settings/NoticeList.h"
#include "settings/NoticeSettings.h"
#include "settings/WidgetSettings.h"
#include "support/LibsFakes.h"

using namespace libs_test;

namespace {

class AccountStateTest : public ::testing::Test {
 protected:
  AccountStateTest() {
    login.setLoginId("user@example.jp");
    login.setSessionId("SESSION");
    login.setAccountId("acct");
  }

  std::string filePath(const std::function<int(std::string&)>& pathOf) {
    std::string path;
    EXPECT_EQ(pathOf(path), 0);
    return path;
  }

  // Builds a backup history record whose source folder is the temporary directory, with status
  // '0'; after the run, the test expects status '1'.
  HistoryData backupRecord(const std::string& id) {
    HistoryData h;
    h.setClientAutobackupId(id);
    h.setStartAt("20260101000000");
    h.setFromFolder(dir.path());
    h.setFromFileId("20250101000000");
    h.setToFileId("TO");
    h.setStatus('0');
    h.setExecMode('2');
    return h;
  }

  TempDir dir;
  MainLoop loop;
  FakeService service;
  RunHost host;
  LoginData login;
  // Members are built in declaration order, so state must stay last: it is built from dir, loop,
  // service and host, which must already exist.
  AccountState state{dir.path(), loop, service, host};
};

TEST_F(AccountStateTest, LoadsTheAccountAndBindsTheManagersToIt) {
  HistoryList saved;
  // The history is written before load so that load finds exactly one saved record.
  ASSERT_EQ(saved.addHistoryData(backupRecord("run1"), HistoryList::kAtTail), 0);
  ASSERT_EQ(Local::saveBackupHistoryList(saved, dir.path(), "acct"), 0);

  // Before load, the accessors report nothing loaded and return null.
  EXPECT_FALSE(state.loaded());
  EXPECT_EQ(state.backupSettings(), nullptr);
  ASSERT_EQ(state.load(login), 0);
  EXPECT_TRUE(state.loaded());
  EXPECT_EQ(state.accountId(), "acct");
  EXPECT_EQ(state.sessionId(), "SESSION");
  EXPECT_EQ(state.backupSettings()->getAccountId(), "acct");
  EXPECT_EQ(state.widgetSettings()->getSaveDirpath(), dir.path());
  EXPECT_TRUE(state.noticeSettings()->getUsageFlg());
  EXPECT_EQ(state.noticeList()->getAccountId(), "acct");
  EXPECT_EQ(state.historyStore()->accountId(), "acct");

  // The manager runs the loaded history's record with the loaded login, and the run's end
  // is saved into the account's history file.
  HistoryData* record = nullptr;
  state.backupHistory()->read([&](const HistoryList& l) {
    ASSERT_EQ(l.getHistoryDataCount(), 1);
    record = l.getHistoryData(0);
  });
  bool done = false;
  // The callback only sets done. The loop then runs until done is set or 60 seconds pass, so the
  // run's callbacks get processed.
  ASSERT_EQ(state.backupManagement()->execBackup(
                record, '2', [&](ORBBackupState2WindowController&) { done = true; }),
            0);
  ASSERT_TRUE(loop.runUntil([&] { return done; }, std::chrono::seconds(60)));
  // The fake service saw exactly one start, and it used the record's autobackup id.
  ASSERT_EQ(service.starts.size(), 1u);
  EXPECT_EQ(service.starts[0].clientId, "run1");
  HistoryList reread;
  // The file is read again from disk, which shows the manager saved the run's end and did not only
  // change memory.
  ASSERT_EQ(Local::getBackupHistoryList(reread, dir.path(), "acct", -1, -1), 0);
  ASSERT_EQ(reread.getHistoryDataCount(), 1);
  EXPECT_EQ(reread.getHistoryData(0)->getStatus(), '1');  // finished
  EXPECT_EQ(state.restoreManagement()->getControllerCount(), 0);
}

// Every file the account's state loads: where it lies, sound bytes that differ from its
// defaults, and whether the loaded state holds them.
struct AccountFile {
  // Used in SCOPED_TRACE to tell which file failed.
  const char* name;
  // Where the file lies for a given directory and account, worked out by the same code the state
  // uses.
  std::function<std::string(const std::string& dir, const std::string& account)> path;
  // Contents that hold one value differing from the defaults, so loading them can be told apart
  // from starting fresh.
  std::function<std::string()> soundBytes;
  std::function<bool(AccountState&)> holdsSound;
};

std::string pathOf(const std::function<int(std::string&)>& get) {
  std::string path;
  EXPECT_EQ(get(path), 0);
  return path;
}

// Covers five files: backup, widget and notice settings, and backup and restore histories. Each
// sound content carries "FROM-OLD", or a usage flag of false, as its marker.
std::vector<AccountFile> accountFiles() {
  // Builds the bytes of a history holding one record, with "FROM-OLD" as its autobackup id or its
  // restore id.
  auto run = [](bool backup) {
    HistoryData h;
    if (backup) h.setClientAutobackupId("FROM-OLD");
    if (!backup) h.setClientRestoreId("FROM-OLD");
    HistoryList list;
    list.addHistoryData(h, HistoryList::kAtTail);
    return backup ? Local::backupHistoryListBytes(list) : Local::restoreHistoryListBytes(list);
  };
  // True only if the loaded history holds exactly one record and that record carries the marker
  // id.
  auto heldRun = [](SharedHistoryList* shared, bool backup) {
    bool held = false;
    shared->read([&](const HistoryList& l) {
      held = l.getHistoryDataCount() == 1 &&
             (backup ? l.getHistoryData(0)->getClientAutobackupId()
                     : l.getHistoryData(0)->getClientRestoreId()) == "FROM-OLD";
    });
    return held;
  };
  return {
      {"backup settings",
       [](const std::string& d, const std::string& a) {
         return pathOf([&](std::string& p) { return BackupSettings(a, d).getSettingsFilepath(p); });
       },
       [] {
         // Empty account and directory are enough here, because the settings object is only used
         // to serialize.
         BackupSettings s("", "");
         s.setToFolderId("FROM-OLD");
         return s.toBytes();
       },
       [](AccountState& st) { return st.backupSettings()->getToFolderId() == "FROM-OLD"; }},
      {"widget settings",
       [](const std::string& d, const std::string& a) {
         return pathOf([&](std::string& p) { return WidgetSettings(a, d).getSettingsFilepath(p); });
       },
       [] {
         WidgetSettings s("", "");
         s.setToFolderId("FROM-OLD");
         return s.toBytes();
       },
       [](AccountState& st) { return st.widgetSettings()->getToFolderId() == "FROM-OLD"; }},
      {"notice settings",
       [](const std::string& d, const std::string& a) {
         return pathOf([&](std::string& p) { return NoticeSettings(a, d).getSettingsFilepath(p); });
       },
       [] {
         NoticeSettings s("", "");
         s.setUsageFlg(false);
         return s.toBytes();
       },
       [](AccountState& st) { return !st.noticeSettings()->getUsageFlg(); }},
      {"backup history",
       [](const std::string& d, const std::string& a) {
         return pathOf(
             [&](std::string& p) { return Local::getBackupHistoryListFilepath(p, d, a); });
       },
       [run] { return run(true); },
       [heldRun](AccountState& st) { return heldRun(st.backupHistory(), true); }},
      {"restore history",
       [](const std::string& d, const std::string& a) {
         return pathOf(
             [&](std::string& p) { return Local::getRestoreHistoryListFilepath(p, d, a); });
       },
       [run] { return run(false); },
       [heldRun](AccountState& st) { return heldRun(st.restoreHistory(), false); }},
  };
}

// Drops the last three characters and adds "old", so a path ending in a three-letter extension,
// such as "x.abc", becomes "x.old".
std::string oldOf(const std::string& path) { return path.substr(0, path.size() - 3) + "old"; }

// The files beside `path` whose names begin with its name and ".damaged-".
std::vector<std::string> movedAside(const std::string& path) {
  const std::filesystem::path p(path);
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(p.parent_path())) {
    const std::string name = entry.path().filename().string();
    // rfind with start 0 matches only at the start of the name, so this is a starts-with test.
    if (name.rfind(p.filename().string() + ".damaged-", 0) == 0) out.push_back(entry.path());
  }
  return out;
}

TEST_F(AccountStateTest, ADamagedFileWithASoundOldCopyLoadsTheCopy) {
  int n = 0;
  for (const AccountFile& f : accountFiles()) {
    SCOPED_TRACE(f.name);
    // Each file gets a new account id, so files from earlier rounds do not affect the next load of
    // the same state.
    const std::string account = "old" + std::to_string(n++);
    login.setAccountId(account);
    const std::string path = f.path(dir.path(), account);
    // The empty main file counts as damaged; the ".old" copy beside it holds the sound bytes.
    writeFile(path, "");
    writeFile(oldOf(path), f.soundBytes());
    ASSERT_EQ(state.load(login), 0);
    EXPECT_TRUE(state.loaded());
    EXPECT_TRUE(f.holdsSound(state));
    // Recovering from the copy sends no notice and moves nothing aside.
    EXPECT_TRUE(state.takeDamageNotices().empty());
    EXPECT_TRUE(movedAside(path).empty());
  }
}

TEST_F(AccountStateTest, ADamagedFileWithoutASoundCopyIsMovedAsideAndToldOnce) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> damage;
  } damages[] = {
      {"empty", [](const std::string& p) { writeFile(p, ""); }},
      {"a FIFO",
       [](const std::string& p) {
         // mkfifo does not create directories, so the account's folder is made first.
         std::filesystem::create_directories(std::filesystem::path(p).parent_path());
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
       }},
  };
  int n = 0;
  for (const auto& damage : damages) {
    for (const AccountFile& f : accountFiles()) {
      SCOPED_TRACE(std::string(f.name) + ", " + damage.what);
      const std::string account = "acct" + std::to_string(n++);
      login.setAccountId(account);
      const std::string path = f.path(dir.path(), account);
      damage.damage(path);
      writeFile(oldOf(path), "");  // a damaged copy of its own

      // Damage is not a load failure: load still returns 0 and the state is loaded.
      ASSERT_EQ(state.load(login), 0);
      EXPECT_TRUE(state.loaded());
      // The marker is not held, so the state fell back to defaults and did not load the damaged
      // bytes.
      EXPECT_FALSE(f.holdsSound(state));
      // The damaged file has left its path, and exactly one file named with ".damaged-" and
      // fourteen digits sits beside it.
      EXPECT_FALSE(std::filesystem::exists(path));
      const std::vector<std::string> aside = movedAside(path);
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_TRUE(std::regex_match(aside[0], std::regex(".*\\.damaged-[0-9]{14}"))) << aside[0];
      EXPECT_EQ(movedAside(oldOf(path)).size(), 1u);  // kept too, nothing deleted
      // One notice names both the original path and the path the file was moved to.
      const std::vector<std::string> notices = state.takeDamageNotices();
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_NE(notices[0].find(path), std::string::npos) << notices[0];
      EXPECT_NE(notices[0].find(aside[0]), std::string::npos) << notices[0];

      // On the second load the file is simply missing, so there is no new notice and no second
      // moved-aside copy.
      ASSERT_EQ(state.load(login), 0);
      EXPECT_TRUE(state.takeDamageNotices().empty());
      EXPECT_EQ(movedAside(path).size(), 1u);
    }
  }
}

TEST_F(AccountStateTest, ADamagedReadNoticeFileDoesNotStopTheLoad) {
  std::string path;
  ASSERT_EQ(NoticeList("acct", dir.path()).getReadNoticeFilepath(path), 0);
  // A read-notice file of three 0x01 bytes still lets load return 0.
  writeFile(path, std::string(3, '\x01'));
  EXPECT_EQ(state.load(login), 0);
  EXPECT_TRUE(state.loaded());
}

TEST_F(AccountStateTest, AFreshLoginMustBeTheSameAccount) {
  ASSERT_EQ(state.load(login), 0);
  LoginData fresh;
  fresh.setSessionId("SESSION2");
  fresh.setAccountId("acct");
  // A login for the same account only replaces the session id.
  EXPECT_EQ(state.replaceLogin(fresh), 0);
  EXPECT_EQ(state.sessionId(), "SESSION2");

  fresh.setSessionId("SESSION3");
  fresh.setAccountId("other");
  // A login for another account is refused with 1001, and the previous session stays.
  EXPECT_EQ(state.replaceLogin(fresh), 1001);
  EXPECT_EQ(state.sessionId(), "SESSION2");
}

TEST_F(AccountStateTest, UnloadDropsEverythingAndALoginWithoutAccountLoadsNothing) {
  ASSERT_EQ(state.load(login), 0);
  // After unload the state reports nothing loaded, returns null pointers and gives an empty
  // account id.
  state.unload();
  EXPECT_FALSE(state.loaded());
  EXPECT_EQ(state.backupSettings(), nullptr);
  EXPECT_EQ(state.backupHistory(), nullptr);
  EXPECT_EQ(state.accountId(), "");

  // A login with no account id is refused with 1001 and loads nothing.
  EXPECT_EQ(state.load(LoginData()), 1001);
  EXPECT_EQ(state.backupSettings(), nullptr);
  ASSERT_EQ(state.load(login), 0);  // loads again after an unload
  EXPECT_TRUE(state.loaded());
}

}  // namespace
