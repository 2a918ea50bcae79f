/*
 * Drives the restore wizard and the restore state window end to end against a live test server.
 * init builds a small source tree, backs it up with the command-line client, then logs the desktop
 * side in over the same data directory and loads an AccountState whose histories and managements
 * every window is given. restore() walks the wizard by finding each visible controller window by
 * type, clicking named buttons and letting AnsweringChooser supply the destination. It then waits
 * for the hidden run to finish and returns the question texts shown. The test slot restores three
 * times with different answers, checks the files, then opens the state window and one run's detail
 * window.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>
#include <functional>

#include "e2e/E2eSupport.h"
#include "platform/SecretStore.h"
#include "platform/Timeouts.h"
#include "records/HistoryData.h"
#include "records/HistoryList.h"
#include "records/LoginData.h"
#include "runs/AccountState.h"
#include "runs/ORBRestoreManagement.h"
#include "runs/RunHost.h"
#include "serviceclient/ApiAccountService.h"
#include "ui/FolderChooser.h"
#include "ui/ORBRestoreSettings2WindowController.h"
#include "ui/ORBRestoreSettings3WindowController.h"
#include "ui/ORBRestoreSettings4WindowController.h"
#include "ui/ORBRestoreSettingsWindowController.h"
#include "ui/ORBRestoreStateWindowController.h"
#include "ui/ORBStatusLabel.h"
#include "ui/RunWindowView.h"
#include "ui/support/RunWindowsWorld.h"

using namespace ui_test;

namespace {

// Folder chooser that answers at once with the path set beforehand, so a folder button needs no
// dialog; restore() sets it before each wizard run.
class AnsweringChooser : public FolderChooser {
 public:
  std::string path;
  void chooseFolder(QWidget*, std::function<void(const std::string&)> chosen) override {
    chosen(path);
  }
};

// Returns the first visible top-level widget of the given controller type, or null; the visibility
// check skips hidden windows of the same type.
template <class Window>
Window* shown() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* found = qobject_cast<Window*>(w); found && found->isVisible()) return found;
  }
  return nullptr;
}

// Finds a push button by object name; returns null if no child has that name.
QPushButton* button(QWidget* w, const char* name) {
  return w->findChild<QPushButton*>(QString::fromLatin1(name));
}

}  // namespace

// The restore wizard and the restore state window against tessara-server: a folder backed
// up with tessara-cli is restored from the windows.
class RestoreWindowsE2eTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void restoreFromTheWindowsAndFollowTheRun();

 private:
  // Runs the wizard for the backed-up folder at its first restore point into `destination`,
  // answering the two questions with `answers`; returns the texts asked.
  std::vector<std::string> restore(const std::string& destination, std::vector<bool> answers);

  // Temporary directory under which the server and the client keep their data and the restores
  // land; removed in cleanup.
  std::string root_;
  // The backed-up folder; restore() searches the source tree for its last path component.
  std::string src_;
  // Keeps the two timeout values set in init in force while it lives; reset in cleanup.
  std::unique_ptr<ScopedTimeouts> timeouts_;
  std::unique_ptr<TestServer> server_;
  std::unique_ptr<TestClient> client_;
  std::unique_ptr<MemorySecretStore> secrets_;
  std::unique_ptr<ApiAccountService> api_;
  std::unique_ptr<QtLoopMainThread> mainThread_;
  std::unique_ptr<RunHost> runHost_;
  std::unique_ptr<AccountState> state_;
  std::unique_ptr<TestAppHost> host_;
  // The host points at this member, so its path must be set before a folder button is clicked.
  AnsweringChooser chooser_;
  // Filled by the desktop-side login and shared with the account state and every window.
  LoginData login_;
};

void RestoreWindowsE2eTest::init() {
  // QVERIFY returns from init on failure, so nothing below runs without a directory.
  root_ = makeTempDir("tessara-ui-e2e");
  QVERIFY(!root_.empty());
  src_ = root_ + "/src";
  // A plain file, one two folders deep, one under a non-ASCII folder and an empty one; with the
  // folders they make the eight rows the run window is later expected to show.
  writeFile(src_ + "/a.txt", "hello\n");
  writeFile(src_ + "/dir1/dir2/deep.txt", "deep\n");
  writeFile(src_ + "/日本語フォルダ/日本語.txt", "日本語の中身\n");
  writeFile(src_ + "/zero", "");
  // Timeouts are set before the server and client start.
  timeouts_ = std::make_unique<ScopedTimeouts>(std::chrono::milliseconds(1),
                                               std::chrono::milliseconds(30000));
  server_ = std::make_unique<TestServer>(root_);
  QVERIFY2(server_->ok(), server_->error().c_str());
  client_ = std::make_unique<TestClient>(root_ + "/client", *server_);
  // The password is read from standard input, hence the trailing newline.
  QCOMPARE(client_
               ->run({"login", TestServer::kLogin, "--password-stdin"},
                     std::string(TestServer::kPassword) + "\n")
               .exit,
           0);
  // The client is set up and src_ registered before the single backup run, whose restore point the
  // wizard later picks.
  QCOMPARE(client_->run({"setup", "--to-folder", "pc"}).exit, 0);
  QCOMPARE(client_->run({"folders", "add", src_}).exit, 0);
  QCOMPARE(client_->run({"schedule", "monthly", "1", "03:00"}).exit, 0);
  const ProcessResult backup = client_->run({"backup", "run"});
  // On failure the client's error output becomes the test message.
  QVERIFY2(backup.exit == 0, backup.err.c_str());

  // The desktop program's side, over the same data directory and service.
  secrets_ = std::make_unique<MemorySecretStore>();
  // Works over the client's data directory, so it sees the backup just made; secrets stay in
  // memory.
  api_ = std::make_unique<ApiAccountService>(client_->dataDir(), secrets_.get());
  QCOMPARE(api_->login(login_, TestServer::kLogin, TestServer::kPassword), 0);
  mainThread_ = std::make_unique<QtLoopMainThread>();
  runHost_ = std::make_unique<RunHost>();
  // load() fills the restore and backup histories and managements that restore() and the state
  // window read.
  state_ = std::make_unique<AccountState>(client_->dataDir(), *mainThread_, api_->runService(),
                                          *runHost_);
  QCOMPARE(state_->load(login_), 0);
  // Windows receive this host; it carries the account service and the chooser.
  host_ = std::make_unique<TestAppHost>(client_->dataDir());
  host_->accountService = api_.get();
  host_->chooser = &chooser_;
}

// Resets the host and account state before the service, client and server they use; the error_code
// overload keeps remove_all from throwing.
void RestoreWindowsE2eTest::cleanup() {
  host_.reset();
  state_.reset();
  api_.reset();
  client_.reset();
  server_.reset();
  timeouts_.reset();
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

std::vector<std::string> RestoreWindowsE2eTest::restore(const std::string& destination,
                                                        std::vector<bool> answers) {
  // Texts are cleared so the result holds only this run's questions; answers are consumed in the
  // order asked.
  host_->alerts_.texts.clear();
  host_->alerts_.answers = std::move(answers);
  chooser_.path = destination;
  // The window is made with new; the QPointer below becomes null when it is destroyed, which is
  // how the end of the wizard is detected.
  auto* step1 = new ORBRestoreSettingsWindowController(*host_);
  step1->setLoginData(&login_);
  step1->setRestoreHistoryList(state_->restoreHistory());
  step1->setBackupHistoryList(state_->backupHistory());
  step1->setRestoreManagement(state_->restoreManagement());
  step1->setBackupManagement(state_->backupManagement());
  QPointer<ORBRestoreSettingsWindowController> first(step1);
  int formId = -1;
  // Records the form id of the closing window so it can be checked once the wizard ends.
  step1->setClosedEvent([&](ORBWindowController& closed) { formId = closed.getOpenFormId(); });
  step1->showSelf();
  button(step1, "btnSelectSource")->click();
  ORBRestoreSettings4WindowController* chooser = nullptr;
  // QTRY macros return from the function they sit in, and restore() returns a vector, so each is
  // wrapped in a lambda returning void; the null check after it leaves with an empty result.
  [&] { QTRY_VERIFY((chooser = shown<ORBRestoreSettings4WindowController>())); }();
  if (!chooser) return {};

  // Down the tree to the backed-up folder, its folders loading as they open.
  QTreeWidgetItem* found = nullptr;
  // With src_ ending in "/src" the target is "src".
  const QString target = QString::fromStdString(std::filesystem::path(src_).filename().string());
  // Up to ten breadth-first passes from the top-level items; each expands any unexpanded item
  // showing a child indicator and waits for its children, so nested folders load as the pass goes
  // deeper.
  for (int round = 0; round < 10 && !found; ++round) {
    // Lets pending events run before the tree is read.
    QTest::qWait(0);
    [&] { QTRY_VERIFY(chooser->tree()->topLevelItemCount() > 0); }();
    QList<QTreeWidgetItem*> open;
    for (int i = 0; i < chooser->tree()->topLevelItemCount(); ++i) {
      open.append(chooser->tree()->topLevelItem(i));
    }
    while (!open.isEmpty() && !found) {
      QTreeWidgetItem* item = open.takeFirst();
      // Besides the name, the path stored in UserRole + 1 must end with "/" plus the name.
      if (item->text(0) == target &&
          item->data(0, Qt::UserRole + 1).toString().endsWith(QStringLiteral("/") + target)) {
        found = item;
        break;
      }
      if (item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator && !item->isExpanded()) {
        item->setExpanded(true);
        // An expanded folder that loads no children makes this wait time out and fail.
        [&] { QTRY_VERIFY(item->childCount() > 0); }();
      }
      for (int i = 0; i < item->childCount(); ++i) open.append(item->child(i));
    }
  }
  if (!found) {
    // qFail records the failure; the empty result ends restore().
    QTest::qFail("the backed-up folder is not in the tree", __FILE__, __LINE__);
    return {};
  }
  // Choosing an item enables the chooser's Next; clicking it returns to step 1, whose Next is
  // enabled only once the source is set.
  chooser->tree()->setCurrentItem(found);
  button(chooser, "btnNext")->click();
  [&] { QTRY_VERIFY(button(first, "btnNext")->isEnabled()); }();
  button(first, "btnNext")->click();
  ORBRestoreSettings2WindowController* step2 = nullptr;
  [&] { QTRY_VERIFY((step2 = shown<ORBRestoreSettings2WindowController>())); }();
  if (!step2) return {};
  // Picks the first restore point; init made a single backup.
  step2->restorePoints()->setCurrentIndex(0);
  button(step2, "btnNext")->click();
  ORBRestoreSettings3WindowController* step3 = nullptr;
  [&] { QTRY_VERIFY((step3 = shown<ORBRestoreSettings3WindowController>())); }();
  if (!step3) return {};
  // The chooser answers with the destination synchronously, so Next can follow at once.
  button(step3, "btnSelectFolder")->click();
  button(step3, "btnNext")->click();
  // Waits up to 30 s for step 1 to be destroyed after the questions are answered.
  [&] { QTRY_VERIFY_WITH_TIMEOUT(!first, 30000); }();
  [&] { QCOMPARE(formId, 4); }();
  // The run goes on hidden and closes itself at its end.
  [&] { QTRY_COMPARE_WITH_TIMEOUT(state_->restoreManagement()->getControllerCount(), 0, 60000); }();
  return host_->alerts_.texts;
}

void RestoreWindowsE2eTest::restoreFromTheWindowsAndFollowTheRun() {
  const std::string kRun = "復元を実行してよろしいですか？（MWPCE022）";
  const std::string kMissing =
      "復元するファイルの中に、このパソコンに存在しないファイルが含まれています。\n"
      "ダウンロードしてよろしいですか？(MWPCE023)";
  const std::string destination = root_ + "/restored";
  // The destination must exist before the chooser hands it to the wizard.
  std::filesystem::create_directories(destination);

  // Into a new folder: every file is missing here; "はい" brings all of them.
  QCOMPARE(restore(destination, {true, true}), (std::vector<std::string>{kRun, kMissing}));
  const std::string restored = destination + "/src";
  QCOMPARE(QString::fromStdString(compareTrees(snapshot(src_), snapshot(restored), true)),
           QString());

  // One file deleted and one changed here: "いいえ" restores only the file that exists.
  std::filesystem::remove(restored + "/a.txt");
  writeFile(restored + "/dir1/dir2/deep.txt", "changed here\n");
  QCOMPARE(restore(destination, {true, false}), (std::vector<std::string>{kRun, kMissing}));
  QVERIFY(!std::filesystem::exists(restored + "/a.txt"));
  std::ifstream deep(restored + "/dir1/dir2/deep.txt");
  QCOMPARE(std::string((std::istreambuf_iterator<char>(deep)), {}), std::string("deep\n"));

  // "はい" restores all again.
  QCOMPARE(restore(destination, {true, true}), (std::vector<std::string>{kRun, kMissing}));
  QCOMPARE(QString::fromStdString(compareTrees(snapshot(src_), snapshot(restored), true)),
           QString());

  // The restore state window shows the runs; the newest one's window lists every entry.
  auto* window = new ORBRestoreStateWindowController(*host_);
  window->setRestoreHistoryList(state_->restoreHistory());
  window->setBackupHistoryList(state_->backupHistory());
  window->setRestoreManagement(state_->restoreManagement());
  window->setBackupManagement(state_->backupManagement());
  window->setLoginData(&login_);
  window->showSelf();
  // Rows are read only after the history load finishes; three restores give three rows.
  QTRY_VERIFY(window->historyJobDone());
  QCOMPARE(window->rowCount(), 3);
  for (int i = 0; i < 3; ++i) {
    QCOMPARE(window->row(i)->findChild<ORBStatusLabel*>(QStringLiteral("lblStatus"))->text(),
             QStringLiteral("完了"));
  }
  screenshot(*window, QStringLiteral("e2e-restore-state-window"));
  // Opens the detail window of the first row.
  window->row(0)->findChild<QPushButton*>(QStringLiteral("btnDetail"))->click();
  // Tracked by QPointer so that closing the state window can be seen to destroy it.
  QPointer<RunWindowView> run = window->runWindow();
  QVERIFY(run);
  // src, a.txt, zero, dir1, dir2, deep.txt, 日本語フォルダ, 日本語.txt
  QTRY_COMPARE_WITH_TIMEOUT(run->shownRowCount(), 8, 30000);
  QStringList paths;
  for (int i = 0; i < run->shownRowCount(); ++i) {
    paths << run->rowPath(i);
    QCOMPARE(run->rowStatus(i)->text(), QStringLiteral("完了"));
  }
  // Paths are shown relative with "/" separators; the failure message lists all of them.
  QVERIFY2(paths.contains(QStringLiteral("src/dir1/dir2/deep.txt")), qPrintable(paths.join(',')));
  screenshot(*run, QStringLiteral("e2e-restore-run-window"));
  window->close();
  QTRY_VERIFY(!run);
}

QTEST_MAIN(RestoreWindowsE2eTest)
#include "RestoreWindowsE2eTest.moc"
