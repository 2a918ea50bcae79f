/*
 * Drives the backup settings window against a real test server and command-line client. init
 * writes a source tree, starts a server whose backup uploads are delayed, configures the client
 * through its commands, then builds an API service, run host and account state over the client's
 * data directory. The test presses the window's run link, reads the backup history through the
 * account state, and lists the account's backup area on the service to compare with the source
 * names. cleanup deletes the window first and then the objects it points at, and removes the
 * temporary root.
 */
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "e2e/E2eSupport.h"
#include "engine/SharedHistoryList.h"
#include "platform/SecretStore.h"
#include "platform/Timeouts.h"
#include "records/FileData.h"
#include "records/FileList.h"
#include "records/HistoryData.h"
#include "records/HistoryList.h"
#include "records/LoginData.h"
#include "runs/AccountState.h"
#include "runs/ORBBackupManagement.h"
#include "runs/RunHost.h"
#include "runs/StatusLabelText.h"
#include "serviceclient/ApiAccountService.h"
#include "settings/BackupSettings.h"
#include "ui/ORBBackupSettingsWindowController.h"
#include "ui/ORBStatusLabel.h"
#include "ui/support/RunWindowsWorld.h"

using namespace ui_test;

namespace {

// Every file name in the account's backup area and below, sorted.
std::vector<std::string> serviceFileNames(ApiAccountService& api) {
  // Uses a session of its own and returns an empty list when login or finding the backup folder
  // fails.
  LoginData session;
  if (api.login(session, TestServer::kLogin, TestServer::kPassword) != 0) return {};
  const std::string sid = session.getSessionId().value_or("");
  FileData top;
  if (api.getAutobackupfolder(top, sid) != 0) return {};
  std::vector<std::string> names;
  // Walks the tree depth first with an explicit stack; entries of type '1' are treated as folders,
  // any other as files, and a folder that fails to list is skipped.
  std::vector<std::string> folders{top.getFileId()};
  while (!folders.empty()) {
    const std::string id = folders.back();
    folders.pop_back();
    FileList files;
    if (api.getFileList(files, sid, id) != 0) continue;
    for (std::int32_t i = 0; i < files.getFileDataCount(); ++i) {
      const FileData* f = files.getFileData(i);
      if (f->getType() == '1') {
        folders.push_back(f->getFileId());
      } else {
        names.push_back(f->getFileName());
      }
    }
  }
  // Only bare names are kept, so the tree is flattened: a nested file appears by its name alone.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// The backup settings window against tessara-server: a folder run by hand reaches the
// service; a second run is interrupted from the window.
class BackupSettingsE2eTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void runNowReachesTheServiceAndInterruptStopsTheNextRun();

 private:
  ORBBackupSettingsWindowController* openWindow();
  QPushButton* execLink(int index) {
    return window_->row(index)->findChild<QPushButton*>(QStringLiteral("lnkExec"));
  }
  // Copies entry 0 under the list's read access, or returns a default HistoryData when the list is
  // empty.
  HistoryData front() {
    HistoryData entry;
    state_->backupHistory()->read([&](const HistoryList& list) {
      if (list.getHistoryDataCount() > 0) entry = *list.getHistoryData(0);
    });
    return entry;
  }

  // Held by unique_ptr so init and cleanup can build and tear down a fresh world for each test
  // function.
  std::string root_;
  std::string src_;
  std::unique_ptr<ScopedTimeouts> timeouts_;
  std::unique_ptr<TestServer> server_;
  std::unique_ptr<TestClient> client_;
  std::unique_ptr<MemorySecretStore> secrets_;
  std::unique_ptr<ApiAccountService> api_;
  std::unique_ptr<QtLoopMainThread> mainThread_;
  std::unique_ptr<RunHost> runHost_;
  std::unique_ptr<AccountState> state_;
  std::unique_ptr<TestAppHost> host_;
  LoginData login_;
  QPointer<ORBBackupSettingsWindowController> window_;
};

void BackupSettingsE2eTest::init() {
  root_ = makeTempDir("tessara-ui-e2e");
  QVERIFY(!root_.empty());
  src_ = root_ + "/src";
  // Six small files plus a file inside a non-ASCII folder, all of which must reach the service.
  for (int i = 0; i < 6; ++i) writeFile(src_ + "/file" + std::to_string(i) + ".txt", "one\n");
  writeFile(src_ + "/日本語フォルダ/日本語.txt", "日本語の中身\n");
  timeouts_ = std::make_unique<ScopedTimeouts>(std::chrono::milliseconds(1),
                                               std::chrono::milliseconds(30000));
  // Slow parts, so that a run lasts long enough to be interrupted.
  server_ =
      std::make_unique<TestServer>(root_, "POST /service/orb/autobackup/*/upload * delay 150\n");
  QVERIFY2(server_->ok(), server_->error().c_str());
  client_ = std::make_unique<TestClient>(root_ + "/client", *server_);
  // The client logs in with the password on stdin, names the destination "pc", adds the source
  // folder and sets a monthly schedule on day 1 at 03:00.
  QCOMPARE(client_
               ->run({"login", TestServer::kLogin, "--password-stdin"},
                     std::string(TestServer::kPassword) + "\n")
               .exit,
           0);
  QCOMPARE(client_->run({"setup", "--to-folder", "pc"}).exit, 0);
  QCOMPARE(client_->run({"folders", "add", src_}).exit, 0);
  QCOMPARE(client_->run({"schedule", "monthly", "1", "03:00"}).exit, 0);

  secrets_ = std::make_unique<MemorySecretStore>();
  api_ = std::make_unique<ApiAccountService>(client_->dataDir(), secrets_.get());
  // login_ filled here is the login the account state loads from and the window is given.
  QCOMPARE(api_->login(login_, TestServer::kLogin, TestServer::kPassword), 0);
  mainThread_ = std::make_unique<QtLoopMainThread>();
  runHost_ = std::make_unique<RunHost>();
  state_ = std::make_unique<AccountState>(client_->dataDir(), *mainThread_, api_->runService(),
                                          *runHost_);
  QCOMPARE(state_->load(login_), 0);
  host_ = std::make_unique<TestAppHost>(client_->dataDir());
  // The host's account service is the real API client, not a fake.
  host_->accountService = api_.get();
}

void BackupSettingsE2eTest::cleanup() {
  // The window goes first, while the host and state it points at still exist; delete on a null
  // QPointer does nothing.
  delete window_;
  host_.reset();
  state_.reset();
  api_.reset();
  client_.reset();
  server_.reset();
  timeouts_.reset();
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

// Every record and manager comes from the account state, so the window sees the same history and
// run state the test reads.
ORBBackupSettingsWindowController* BackupSettingsE2eTest::openWindow() {
  auto* window = new ORBBackupSettingsWindowController(*host_);
  window->setLoginData(&login_);
  window->setBackupSettings(state_->backupSettings());
  window->setBackupHistoryList(state_->backupHistory());
  window->setRestoreHistoryList(state_->restoreHistory());
  window->setBackupManagement(state_->backupManagement());
  window->setRestoreManagement(state_->restoreManagement());
  window->showSelf();
  return window;
}

void BackupSettingsE2eTest::runNowReachesTheServiceAndInterruptStopsTheNextRun() {
  window_ = openWindow();
  QTRY_VERIFY_WITH_TIMEOUT(window_->toFolderLoaded(), 30000);
  QVERIFY(window_->findChild<QLabel*>(QStringLiteral("lblToFolder"))
              ->property("fullText")
              .toString()
              .endsWith(QStringLiteral("/pc")));
  QCOMPARE(window_->rowCount(), 1);

  execLink(0)->click();
  // Calling the refresh tick directly updates the row at once instead of waiting for the timer.
  window_->tmrRefresh_Tick();
  QCOMPARE(execLink(0)->text(), QStringLiteral("中断する"));
  QCOMPARE(front().getExecMode(), '2');
  QCOMPARE(front().getStatus(), '0');
  QCOMPARE(front().getFromFolder(), src_);
  // Up to 60 s is allowed for the run to finish, each upload being delayed by the server.
  QTRY_COMPARE_WITH_TIMEOUT(execLink(0)->text(), QStringLiteral("今すぐ実行する"), 60000);
  QCOMPARE(front().getStatus(), '1');
  // A finished run clears the folder's run id from the settings.
  QVERIFY(state_->backupSettings()->getBackupFolderData(0)->getClientAutobackupId().empty());
  const std::vector<std::string> expected = {"file0.txt", "file1.txt", "file2.txt", "file3.txt",
                                             "file4.txt", "file5.txt", "日本語.txt"};
  QCOMPARE(serviceFileNames(*api_), expected);

  // Changed files make the next run send again; it is interrupted from the window.
  for (int i = 0; i < 6; ++i) writeFile(src_ + "/file" + std::to_string(i) + ".txt", "two\n");
  // The next click starts a run over the rewritten files.
  execLink(0)->click();
  QCOMPARE(execLink(0)->text(), QStringLiteral("中断する"));
  // The run id is read while the run goes on; the next click interrupts it and checkExecBackup
  // reports '3' at once.
  const std::string id = front().getClientAutobackupId();
  execLink(0)->click();
  QCOMPARE(state_->backupManagement()->checkExecBackup(id), '3');
  QTRY_COMPARE_WITH_TIMEOUT(execLink(0)->text(), QStringLiteral("今すぐ実行する"), 60000);
  // The interrupted run ends in the same history entry it started.
  QCOMPARE(front().getClientAutobackupId(), id);
  // Renders the entry's status through StatusLabelText, the text the window shows.
  QCOMPARE(StatusLabelText::labelText(StatusLabelText::forHistory(front().getStatus()),
                                      front().getErrorStatus()),
           std::string("未完了\r\n(中断)"));
  // Neither the finished nor the interrupted run raised an error alert.
  QCOMPARE(host_->alerts_.errors, std::vector<int>{});
  screenshot(*window_, QStringLiteral("e2e-backup-settings-window"));
}

QTEST_MAIN(BackupSettingsE2eTest)
#include "BackupSettingsE2eTest.moc"
