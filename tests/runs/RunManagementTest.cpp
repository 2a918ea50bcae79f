/*
 * Tests how the backup manager tracks run controllers by client id, using the RunFixture event
 * loop, fake service and history list. Each test starts work through execBackup or dispBackup. It
 * then pumps the loop until a callback flag or the controller count shows that the asynchronous
 * work has ended, so the checks after runUntil see the final state. The cases cover refusing a
 * second controller for a running id, cancelling, rejected input that starts nothing, showing a
 * finished run page by page and reusing its controller, and a logged-out host that closes the run.
 */
#include "support/RunFixture.h"

using namespace libs_test;

namespace {

// Empty subclass that gives these tests their own suite name while they share every fixture
// member.
class RunManagementTest : public RunFixture {};

TEST_F(RunManagementTest, OneRunningControllerPerClientId) {
  HistoryData* record = addBackupRecord("run1");
  ASSERT_EQ(backups.execBackup(record, '2'), 0);
  EXPECT_EQ(backups.checkExecBackup("run1"), '2');
  EXPECT_EQ(backups.execBackup(record, '1'), 0);  // already running: nothing new
  // The count stays at one, so the second call reused the existing controller and did not add one
  // for the same id.
  EXPECT_EQ(backups.getControllerCount(), 1);

  // Right after cancelBackup the id reports '3' while the run winds down; it reports '0' only once
  // the loop has removed the controller.
  backups.cancelBackup("run1");
  EXPECT_EQ(backups.checkExecBackup("run1"), '3');
  backups.cancelBackup("other");  // nothing to cancel
  // runUntil pumps the loop for up to sixty seconds, because the controller leaves the manager
  // only after the cancelled run has finished.
  ASSERT_TRUE(
      loop.runUntil([&] { return backups.getControllerCount() == 0; }, std::chrono::seconds(60)));
  EXPECT_EQ(backups.checkExecBackup("run1"), '0');
  // A cancelled run leaves its record with status '2' and error status '1'.
  EXPECT_EQ(record->getStatus(), '2');
  EXPECT_EQ(record->getErrorStatus(), '1');
}

TEST_F(RunManagementTest, MissingFolderOrDestinationIs1004AndStartsNothing) {
  HistoryData* record = addBackupRecord("run1");
  backupHistory.update([&](HistoryList&) { record->setFromFolder(root + "/gone"); });
  // A source folder that does not exist is rejected with 1004.
  EXPECT_EQ(backups.execBackup(record, '2'), 1004);
  backupHistory.update([&](HistoryList&) {
    record->setFromFolder(root);
    // An empty destination id is rejected with the same code even though the source folder exists
    // again.
    record->setToFileId("");
  });
  EXPECT_EQ(backups.execBackup(record, '2'), 1004);
  EXPECT_EQ(backups.getControllerCount(), 0);
  // service.starts stays empty, so neither rejected call reached the fake service.
  EXPECT_TRUE(service.starts.empty());
}

TEST_F(RunManagementTest, AutomaticRunReportsMode1) {
  HistoryData* record = addBackupRecord("auto");
  bool done = false;
  ASSERT_EQ(backups.execBackup(record, '1', [&](ORBBackupState2WindowController&) { done = true; }),
            0);
  // checkExecBackup reports the mode the active run was started with: '1' here, '2' in the first
  // test.
  EXPECT_EQ(backups.checkExecBackup("auto"), '1');
  ASSERT_TRUE(loop.runUntil([&] { return done; }, std::chrono::seconds(60)));
}

TEST_F(RunManagementTest, FinishedRunIsShownPageByPageAndReused) {
  // 150 files make two pages of at most 100: page one holds 100 entries, page two the other 50 at
  // offset 100.
  for (int i = 0; i < 150; ++i) writeFile(root + "/f" + std::to_string(i), "x");
  HistoryData* record = addBackupRecord("run1");
  // runBackup returns with no controller left, so the display below starts from a finished run
  // that has nothing in memory.
  ASSERT_EQ(runBackup(record), 0);
  ASSERT_EQ(backups.getControllerCount(), 0);

  bool loaded = false;
  ORBBackupState2WindowController* shown =
      backups.dispBackup(record, [&](ORBBackupState2WindowController&) { loaded = true; });
  ASSERT_NE(shown, nullptr);
  // Until loading completes, the result text is the placeholder checked here.
  EXPECT_EQ(shown->getResultText(), "処理中");
  ASSERT_TRUE(loop.runUntil([&] { return loaded; }, std::chrono::seconds(60)));
  EXPECT_EQ(shown->getDetailCount(), 150);
  EXPECT_EQ(shown->getAllPage(), 2);
  EXPECT_EQ(shown->getBackupFileList().getBackupFileDataCount(), 100);
  EXPECT_EQ(shown->getStatusText(), "完了");
  EXPECT_EQ(record->getToFolder(), "/backup/TO");  // refreshed from the service
  // A displayed run does not count as executing: checkExecBackup gives '0' while checkDispBackup
  // is true.
  EXPECT_EQ(backups.checkExecBackup("run1"), '0');
  EXPECT_TRUE(backups.checkDispBackup("run1"));

  loaded = false;
  // loadPage(2) replaces the list with the second page and also finishes through its callback.
  shown->loadPage(2, [&](ORBBackupState2WindowController&) { loaded = true; });
  ASSERT_TRUE(loop.runUntil([&] { return loaded; }, std::chrono::seconds(60)));
  EXPECT_EQ(shown->getBackupFileList().getBackupFileDataCount(), 50);
  EXPECT_EQ(shown->getOffset(), 100);

  // A second dispBackup for the same record returns the same controller, so the count stays at
  // one.
  EXPECT_EQ(backups.dispBackup(record), shown);
  EXPECT_EQ(backups.getControllerCount(), 1);
  // close takes effect only after the loop is pumped, when the manager drops the controller.
  shown->close();
  loop.pump();
  EXPECT_EQ(backups.getControllerCount(), 0);
}

TEST_F(RunManagementTest, NotLoggedInClosesTheRunAndAsksForTheLoginForm) {
  // Host stub that reports no login and counts the requests for the login form.
  struct LoggedOut : RecordingHost {
    bool checkLogin() override { return false; }
    void openLoginForm() override { ++opened; }
    int opened = 0;
  } loggedOut;
  // A separate manager is built so that it uses this host and not the fixture's; it needs the
  // login data and the history list before execBackup.
  ORBBackupManagement manager(loop, service, store, &loggedOut);
  manager.setLoginData(&login);
  manager.setBackupHistoryList(&backupHistory);
  // execBackup still returns 0 when logged out. The login form is requested at once, and the run
  // is closed on the next pump without any call to the service.
  ASSERT_EQ(manager.execBackup(addBackupRecord("run1"), '2'), 0);
  EXPECT_EQ(loggedOut.opened, 1);
  loop.pump();
  EXPECT_EQ(manager.getControllerCount(), 0);
  EXPECT_TRUE(service.starts.empty());
}

}  // namespace
