#include "runs/AccountState.h"

#include <chrono>
#include <functional>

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
  AccountState state{dir.path(), loop, service, host};
};

TEST_F(AccountStateTest, LoadsTheAccountAndBindsTheManagersToIt) {
  HistoryList saved;
  ASSERT_EQ(saved.addHistoryData(backupRecord("run1"), HistoryList::kAtTail), 0);
  ASSERT_EQ(Local::saveBackupHistoryList(saved, dir.path(), "acct"), 0);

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
  ASSERT_EQ(state.backupManagement()->execBackup(
                record, '2', [&](ORBBackupState2WindowController&) { done = true; }),
            0);
  ASSERT_TRUE(loop.runUntil([&] { return done; }, std::chrono::seconds(60)));
  ASSERT_EQ(service.starts.size(), 1u);
  EXPECT_EQ(service.starts[0].clientId, "run1");
  HistoryList reread;
  ASSERT_EQ(Local::getBackupHistoryList(reread, dir.path(), "acct", -1, -1), 0);
  ASSERT_EQ(reread.getHistoryDataCount(), 1);
  EXPECT_EQ(reread.getHistoryData(0)->getStatus(), '1');  // finished
  EXPECT_EQ(state.restoreManagement()->getControllerCount(), 0);
}

TEST_F(AccountStateTest, StopsAtTheFirstDamagedFile) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> path;
    int loadedBefore;  // records in load order that stay loaded
  };
  const std::string& d = dir.path();
  const Case cases[] = {
      {"backup settings",
       [&](const std::string& a) {
         return filePath(
             [&](std::string& p) { return BackupSettings(a, d).getSettingsFilepath(p); });
       },
       0},
      {"widget settings",
       [&](const std::string& a) {
         return filePath(
             [&](std::string& p) { return WidgetSettings(a, d).getSettingsFilepath(p); });
       },
       1},
      {"notice settings",
       [&](const std::string& a) {
         return filePath(
             [&](std::string& p) { return NoticeSettings(a, d).getSettingsFilepath(p); });
       },
       2},
      {"backup history",
       [&](const std::string& a) {
         return filePath(
             [&](std::string& p) { return Local::getBackupHistoryListFilepath(p, d, a); });
       },
       4},
      {"restore history",
       [&](const std::string& a) {
         return filePath(
             [&](std::string& p) { return Local::getRestoreHistoryListFilepath(p, d, a); });
       },
       5},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string account = "acct" + std::to_string(n++);
    login.setAccountId(account);
    writeFile(c.path(account), "");
    EXPECT_EQ(state.load(login), 1102);
    const bool present[] = {state.backupSettings() != nullptr,  state.widgetSettings() != nullptr,
                            state.noticeSettings() != nullptr,  state.noticeList() != nullptr,
                            state.backupHistory() != nullptr,   state.restoreHistory() != nullptr,
                            state.backupManagement() != nullptr};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(present[i], i < c.loadedBefore) << "record " << i;
    EXPECT_FALSE(state.loaded());
  }
}

TEST_F(AccountStateTest, ADamagedReadNoticeFileDoesNotStopTheLoad) {
  std::string path;
  ASSERT_EQ(NoticeList("acct", dir.path()).getReadNoticeFilepath(path), 0);
  writeFile(path, std::string(3, '\x01'));
  EXPECT_EQ(state.load(login), 0);
  EXPECT_TRUE(state.loaded());
}

TEST_F(AccountStateTest, AFreshLoginMustBeTheSameAccount) {
  ASSERT_EQ(state.load(login), 0);
  LoginData fresh;
  fresh.setSessionId("SESSION2");
  fresh.setAccountId("acct");
  EXPECT_EQ(state.replaceLogin(fresh), 0);
  EXPECT_EQ(state.sessionId(), "SESSION2");

  fresh.setSessionId("SESSION3");
  fresh.setAccountId("other");
  EXPECT_EQ(state.replaceLogin(fresh), 1001);
  EXPECT_EQ(state.sessionId(), "SESSION2");
}

TEST_F(AccountStateTest, UnloadDropsEverythingAndALoginWithoutAccountLoadsNothing) {
  ASSERT_EQ(state.load(login), 0);
  state.unload();
  EXPECT_FALSE(state.loaded());
  EXPECT_EQ(state.backupSettings(), nullptr);
  EXPECT_EQ(state.backupHistory(), nullptr);
  EXPECT_EQ(state.accountId(), "");

  EXPECT_EQ(state.load(LoginData()), 1001);
  EXPECT_EQ(state.backupSettings(), nullptr);
  ASSERT_EQ(state.load(login), 0);  // loads again after an unload
  EXPECT_TRUE(state.loaded());
}

}  // namespace
