// The whole program against tessara-server: sign-in through the login window, the three setup
// steps, the automatic backup at the due minute, and logout from the top window.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <ctime>
#include <filesystem>

#include "AppTestSupport.h"
#include "E2eSupport.h"
#include "app/DesktopWindowFactory.h"
#include "engine/SharedHistoryList.h"
#include "platform/SecretStore.h"
#include "records/FileList.h"
#include "records/HistoryList.h"
#include "runs/AccountState.h"
#include "serviceclient/ApiAccountService.h"
#include "serviceclient/ServiceConfig.h"

namespace {

// Answers each folder chooser with the next scripted path.
class ScriptedFolderChooser : public FolderChooser {
 public:
  // Paths given to the choosers in order, one per call.
  std::deque<std::string> answers;
  void chooseFolder(QWidget*, std::function<void(const std::string&)> chosen) override {
    // When no answer is left, the callback is never called, so the window goes on waiting for a
    // folder.
    if (answers.empty()) return;
    const std::string path = answers.front();
    answers.pop_front();
    chosen(path);
  }
};

// The visible top-level window of class `className`, or null.
QWidget* shown(const char* className) {
  // Returns the first visible match when several windows inherit the class.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->inherits(className)) return w;
  }
  return nullptr;
}

template <typename T>
T* child(QWidget* window, const char* name) {
  // The child is looked up by object name; a null window gives null instead of a lookup.
  return window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

void clickIndicator(QWidget* button) {
  // The click lands 8 pixels from the left edge at half height, rather than at the widget's
  // centre.
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
}

// Every file name in the account's backup area and below.
std::vector<std::string> serviceFileNames(ApiAccountService& api) {
  LoginData session;
  // Signs in with its own session, separate from the program's; any failing call gives an empty
  // list, the same as no files.
  if (api.login(session, TestServer::kLogin, TestServer::kPassword) != 0) return {};
  const std::string sid = session.getSessionId().value_or("");
  FileData top;
  if (api.getAutobackupfolder(top, sid) != 0) return {};
  std::vector<std::string> names;
  // A depth-first walk over a stack of folder ids, starting at the account's autobackup folder.
  std::vector<std::string> folders{top.getFileId()};
  while (!folders.empty()) {
    const std::string id = folders.back();
    folders.pop_back();
    FileList files;
    // A folder whose listing fails is skipped and the walk goes on.
    if (api.getFileList(files, sid, id) != 0) continue;
    for (std::int32_t i = 0; i < files.getFileDataCount(); ++i) {
      const FileData* f = files.getFileData(i);
      // Entries of type '1' are walked into as folders; all others add a bare file name, so equal
      // names in different folders each appear.
      if (f->getType() == '1') {
        folders.push_back(f->getFileId());
      } else {
        names.push_back(f->getFileName());
      }
    }
  }
  // Sorting lets callers compare the result against a sorted list regardless of the server's
  // order.
  std::sort(names.begin(), names.end());
  return names;
}

// The next Monday at hour:min local time, from `from`.
std::time_t nextMondayAt(std::time_t from, int hour, int min) {
  std::tm t{};
  localtime_r(&from, &t);
  // (8 - wday) % 7 is the number of days to the coming Monday, 0 on a Monday; adding 7 moves one
  // more week. A Wednesday moves 5 + 7 = 12 days and a Monday 7, and mktime normalises the
  // overflowing day of the month.
  t.tm_mday += (8 - t.tm_wday) % 7 + 7;
  t.tm_hour = hour;
  t.tm_min = min;
  t.tm_sec = 0;
  // tm_isdst = -1 lets mktime decide whether daylight saving applies on the target day.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

}  // namespace

class AppE2eTest : public QObject {
  Q_OBJECT

 private slots:
  void signInSetUpBackUpAndLogOut();
};

void AppE2eTest::signInSetUpBackUpAndLogOut() {
  // One temporary tree holds the server's data, the client's data directory and the source folder
  // to back up, and it is removed at the end.
  const std::string root = makeTempDir("tessara-app-e2e");
  TestServer server(root + "/server");
  QVERIFY2(server.ok(), server.error().c_str());
  ServiceConfig::setActive(server.serviceConfig());

  const std::string dataDir = root + "/client";
  const std::string source = root + "/source";
  std::filesystem::create_directories(dataDir);
  writeFile(source + "/report.txt", "quarterly numbers\n");
  writeFile(source + "/photos/beach.jpg", std::string(4096, 'j'));

  MemorySecretStore secrets;
  secrets.setAvailable(false);
  ApiAccountService api(dataDir, &secrets);
  const QString previousDir = QDir::currentPath();
  // The data directory is the working directory until the end, where previousDir restores it.
  QDir::setCurrent(QString::fromStdString(dataDir));
  QtMainThread mainThread;
  auto* presenter = new ScriptedPresenter;
  AlertQueue alerts{std::unique_ptr<AlertPresenter>(presenter)};
  DesktopWindowFactory windows;
  FakeWebPages web;
  ScriptedFolderChooser chooser;
  chooser.answers = {source};
  // The clock is fixed at start-up time, so no backup falls due until the test moves it.
  FixedClock clock{std::time(nullptr)};
  ScopedTimeouts timeouts{std::chrono::milliseconds(1), std::chrono::milliseconds(30000)};

  ORBAppDelegate::Environment env;
  env.dataDir = dataDir;
  env.mainThread = &mainThread;
  env.alerts = &alerts;
  env.services = {&api, &api.runService(), &api.connectSettings(), &api.clientData()};
  env.windows = &windows;
  env.webPages = &web;
  env.folderChooser = &chooser;
  env.clock = &clock;
  env.secrets = &secrets;
  env.trayGrace = std::chrono::milliseconds(0);
  // A short backup tick means the due minute is noticed soon after the clock is moved.
  env.backupTick = std::chrono::milliseconds(200);
  auto app = std::make_unique<ORBAppDelegate>(std::move(env));
  // execute() returns at once; each window that follows is awaited with QTRY and a timeout.
  QCOMPARE(app->execute(), 0);

  // Sign-in through the login window.
  QTRY_VERIFY_WITH_TIMEOUT(shown("ORBLoginWindowController"), 30000);
  QWidget* login = shown("ORBLoginWindowController");
  child<QLineEdit>(login, "txtLoginId")->setText(QString::fromLatin1(TestServer::kLogin));
  child<QLineEdit>(login, "txtLoginPass")->setText(QString::fromLatin1(TestServer::kPassword));
  QTest::mouseClick(child<QPushButton>(login, "btnNext"), Qt::LeftButton);

  // Step 1: the destination's name.
  QTRY_VERIFY_WITH_TIMEOUT(shown("ORBToFolderInputWindowController"), 60000);
  QWidget* step1 = shown("ORBToFolderInputWindowController");
  child<QLineEdit>(step1, "txtFolderName")->setText(QStringLiteral("仕事のPC"));
  QTest::mouseClick(child<QPushButton>(step1, "btnNext"), Qt::LeftButton);

  // Step 2: the folder, from the scripted chooser.
  QTRY_VERIFY_WITH_TIMEOUT(shown("ORBFromFolderInputWindowController"), 60000);
  QWidget* step2 = shown("ORBFromFolderInputWindowController");
  QTest::mouseClick(child<QPushButton>(step2, "btnSelectFolder"), Qt::LeftButton);
  // Next is awaited until it is enabled, once the scripted folder has been taken in.
  QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(step2, "btnNext")->isEnabled(), 30000);
  QTest::mouseClick(child<QPushButton>(step2, "btnNext"), Qt::LeftButton);

  // Step 3: weekly on Mondays.
  QTRY_VERIFY_WITH_TIMEOUT(shown("ORBBackupTimingInputWindowController"), 60000);
  QWidget* step3 = shown("ORBBackupTimingInputWindowController");
  clickIndicator(child<QRadioButton>(step3, "rdoBackupTimingFlgWeek"));
  clickIndicator(child<QCheckBox>(step3, "chkBackupTimingWeekMonday"));
  QVERIFY(child<QCheckBox>(step3, "chkBackupTimingWeekMonday")->isChecked());
  QTest::mouseClick(child<QPushButton>(step3, "btnComplete"), Qt::LeftButton);

  QTRY_VERIFY_WITH_TIMEOUT(shown("ORBTopWindowController"), 60000);
  // The sign-in and the three steps must finish without any alert.
  QVERIFY(presenter->texts().empty());

  // What the steps chose is on disk.
  const std::string account = app->loginData().getAccountId().value_or("");
  QVERIFY(!account.empty());
  // The settings are read back from disk for the signed-in account, apart from the running
  // program's copy.
  BackupSettings saved(account, dataDir);
  QCOMPARE(saved.load(), 0);
  QVERIFY(saved.checkInitializeCompleted());
  QVERIFY(saved.getAutoBackupFlg());
  // The weekly choice is stored as timing '2', with Monday as the only weekday set.
  QCOMPARE(saved.getBackupTiming(), '2');
  QVERIFY(saved.getBackupTimingWeekMon());
  QVERIFY(!saved.getBackupTimingWeekTue() && !saved.getBackupTimingWeekSun());
  QVERIFY(!saved.getToFolderId().empty());
  QCOMPARE(saved.getBackupFolderDataCount(), 1);
  // Nothing has been uploaded before the due time.
  QVERIFY(serviceFileNames(api).empty());

  // At the due minute, the timer's tick starts the automatic backup.
  clock.set(nextMondayAt(clock.now(), saved.getBackupTimingHour(), saved.getBackupTimingMin()));
  // Waits up to two minutes for both files to be on the service; only names are compared, not
  // paths.
  QTRY_VERIFY_WITH_TIMEOUT(
      (serviceFileNames(api) == std::vector<std::string>{"beach.jpg", "report.txt"}), 120000);
  QTRY_VERIFY_WITH_TIMEOUT(!app->isBackuping(), 120000);
  // The clock stays in the due minute: the round that ended in it is not started again.
  QTest::qWait(1000);
  std::int32_t runs = 0;
  char status = 0;
  // The history is read through the shared list's read() callback, and the status of its first
  // entry is taken.
  app->account()->backupHistory()->read([&](const HistoryList& history) {
    runs = history.getHistoryDataCount();
    if (runs > 0) status = history.getHistoryData(0)->getStatus();
  });
  QCOMPARE(runs, 1);
  QCOMPARE(status, '1');

  // Logout through the top window's link clears the saved sign-in and shows the login window.
  LoginSettings before;
  QCOMPARE(before.load(), 0);
  QCOMPARE(before.getUsername(), std::string(TestServer::kLogin));
  // The scripted はい answers the confirmation that the logout link raises.
  presenter->script.push_back("はい");
  QTest::mouseClick(child<QPushButton>(shown("ORBTopWindowController"), "lnkLogout"),
                    Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(shown("ORBLoginWindowController"), 60000);
  QVERIFY(!shown("ORBTopWindowController"));
  // The session id is cleared, which can happen after the login window is already shown.
  QTRY_VERIFY_WITH_TIMEOUT(!app->loginData().getSessionId(), 30000);
  LoginSettings onDisk;
  QCOMPARE(onDisk.load(), 0);
  QVERIFY(onDisk.getUsername().empty() && onDisk.getPassword().empty());

  // Shutdown is given up to ten seconds before the delegate is destroyed, and then the working
  // directory, the active ServiceConfig and the temporary tree are restored or removed, ignoring
  // removal errors.
  app->shutdown(std::chrono::milliseconds(10000));
  app.reset();
  QDir::setCurrent(previousDir);
  ServiceConfig::setActive(ServiceConfig());
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

QTEST_MAIN(AppE2eTest)
#include "AppE2eTest.moc"
