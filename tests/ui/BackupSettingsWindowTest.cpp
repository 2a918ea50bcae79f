/*
 * Exercises the backup settings window over RunWindowsWorld's fake runs and a FakeAccountService
 * that knows the destination "TO". Fixture writes two source folders and saved settings with a
 * weekly timing, then opens windows wired to the world's history lists and run managers. Gate
 * holds a run's worker at its first folder or part callback so a test can act while the run is in
 * progress, then releases it through `open`. Tests compare the settings file byte for byte to
 * prove a refused change wrote nothing, and read settings back through a new BackupSettings to see
 * what was saved.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "records/BackupFolderData.h"
#include "schedule/AutobackupNextSchedule.h"
#include "settings/BackupSettings.h"
#include "support/FakeAccountService.h"
#include "ui/ORBBackupSettingsWindowController.h"
#include "ui/ORBBackupTimingInputWindowController.h"
#include "ui/ORBFromFolderInputWindowController.h"
#include "ui/ORBStatusLabel.h"
#include "ui/ORBToFolderInputWindowController.h"
#include "ui/WindowTestSupport.h"
#include "ui/support/RunWindowsWorld.h"

using namespace ui_test;

namespace {

// Holds the runs' workers at their first folder or part until opened.
struct Gate {
  // Opening on destruction releases a worker still spinning in pass even when a test returns
  // early.
  ~Gate() { open = true; }
  std::atomic<bool> open{false};
  std::atomic<int> waiting{0};
  // Counts each arrival and sleeps in 1 ms steps until opened; `waiting` is never decreased, and 0
  // is passed back as the callback's result.
  int pass() {
    ++waiting;
    while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
  }
};

// Reads the whole file as bytes, giving an empty string when it cannot be opened.
std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two backup folders with files, a monthly timing, a destination the service knows, and the
// run managers of RunWindowsWorld.
struct Fixture {
  Fixture() {
    std::filesystem::create_directories(world.root + "/sub");
    std::ofstream(world.root + "/a.txt") << "a";
    std::ofstream(world.root + "/sub/b.txt") << "b";
    std::filesystem::create_directories(second);
    std::ofstream(second + "/c.txt") << "c";
    // Timing '2' with Monday, Wednesday and Friday at 9:05 is what the window shows as the weekly
    // label.
    settings.setBackupTiming('2');
    settings.setBackupTimingWeekMon(true);
    settings.setBackupTimingWeekWed(true);
    settings.setBackupTimingWeekFri(true);
    settings.setBackupTimingHour(9);
    settings.setBackupTimingMin(5);
    settings.setAutoBackupFlg(true);
    settings.setToFolderId("TO");
    for (const std::string& path : {world.root, second}) {
      BackupFolderData folder;
      folder.setFolderPath(path);
      folder.setAddDate("20250101000000");
      settings.addBackupFolderData(folder);
    }
    // After saving, settingsPath names the file that the refusal checks compare byte for byte.
    settings.save();
    settings.getSettingsFilepath(settingsPath);
    // The fake service resolves "TO" to the folder path the window shows as the destination.
    service.files["TO"] =
        FakeAccountService::file("TO", "pc", "/自動バックアップ/my-computer", true);
    world.host.accountService = &service;
    world.backups.setBackupSettings(&settings);
  }

  // Closes what the test left open while the records it points at still exist.
  ~Fixture() {
    gate.open = true;
    // Closing and then delivering posted and deferred-delete events three times lets windows
    // delete themselves while the settings and world still exist.
    for (const QPointer<ORBBackupSettingsWindowController>& w : opened) {
      if (w) w->close();
    }
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  // Each window is remembered in `opened` so the destructor can close it, and closing watches it
  // for its form id.
  ORBBackupSettingsWindowController* open() {
    auto* window = new ORBBackupSettingsWindowController(world.host);
    opened.emplace_back(window);
    window->setLoginData(&world.login);
    window->setBackupSettings(&settings);
    window->setBackupHistoryList(&world.backupHistory);
    window->setRestoreHistoryList(&world.restoreHistory);
    window->setBackupManagement(&world.backups);
    window->setRestoreManagement(&world.restores);
    closing.watch(*window);
    window->showSelf();
    return window;
  }
  // Replaces the world service's folder and part hooks, so every run stalls in gate.pass until the
  // gate opens.
  void gateRuns() {
    world.service.onFolder = [this](const std::string&) { return gate.pass(); };
    world.service.onPart = [this](const auto&, int) { return gate.pass(); };
  }
  // Loads a new BackupSettings from disk, showing what was saved rather than what is held in
  // memory.
  BackupSettings saved() const {
    BackupSettings s("acct-1", world.dir.path());
    s.load();
    return s;
  }

  FakeAccountService service;  // outlives the host's jobs
  RunWindowsWorld world;
  // Built from world.dir, so world must be declared before it.
  std::string second = world.dir.path() + "/写真";
  BackupSettings settings{"acct-1", world.dir.path()};
  std::string settingsPath;
  Closing closing;
  Gate gate;
  std::vector<QPointer<ORBBackupSettingsWindowController>> opened;
};

// The one visible window of class T.
template <class T>
T* shown() {
  // Returns the first visible window of type T among the top-level widgets, or null.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* found = qobject_cast<T*>(top); found && found->isVisible()) return found;
  }
  return nullptr;
}

QPushButton* execLink(ORBBackupSettingsWindowController* w, int index) {
  return w->row(index)->findChild<QPushButton*>(QStringLiteral("lnkExec"));
}
QPushButton* removeLink(ORBBackupSettingsWindowController* w, int index) {
  return w->row(index)->findChild<QPushButton*>(QStringLiteral("lnkRemove"));
}
ORBStatusLabel* statusOf(ORBBackupSettingsWindowController* w, int index) {
  return w->row(index)->findChild<ORBStatusLabel*>(QStringLiteral("lblStatus"));
}
// Reads the "fullText" property rather than the label's shown text, so the whole path is compared.
QString labelText(QWidget* w, const char* name) {
  return w->findChild<QLabel*>(QString::fromLatin1(name))->property("fullText").toString();
}

}  // namespace

class BackupSettingsWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void showsTheSettingsAndTheFolders();
  void everyChangeWhileAFolderRunsIsRefused();
  void runNowThenInterrupt();
  void aStaleRunIdIsOnlyClearedByThePress();
  void switchesSaveAndTheDestinationIsNeededToSwitchOn();
  void removingTheOnlyFolderRecomputesTheSchedule();
  void childrenReloadTheWindowOrCloseIt();
  void sectionButtonsCloseWithTheirFormIds();
  void anEndedSessionClosesWithFormId5();
  void screenshots();
};

void BackupSettingsWindowTest::showsTheSettingsAndTheFolders() {
  Fixture f;
  auto* w = f.open();
  QTRY_VERIFY(w->toFolderLoaded());
  QCOMPARE(w->findChild<QLabel*>(QStringLiteral("lblTiming"))->text(),
           QStringLiteral("毎週月水金 9時05分"));
  QCOMPARE(labelText(w, "lblToFolder"), QStringLiteral("/自動バックアップ/my-computer"));
  QCOMPARE(w->findChild<QPushButton*>(QStringLiteral("btnAutoBackup"))->text(),
           QStringLiteral("ON"));
  QCOMPARE(w->rowCount(), 2);
  QCOMPARE(w->row(1)->findChild<QLabel*>(QStringLiteral("lblFolderPath"))->toolTip(),
           QString::fromStdString(f.second));
  QCOMPARE(execLink(w, 0)->text(), QStringLiteral("今すぐ実行する"));
  QCOMPARE(removeLink(w, 0)->text(), QStringLiteral("設定解除"));
  // The window's refresh is running once it is open.
  QVERIFY(w->refreshing());
  delete w;
}

void BackupSettingsWindowTest::everyChangeWhileAFolderRunsIsRefused() {
  Fixture f;
  f.gateRuns();
  auto* w = f.open();
  QTRY_VERIFY(w->toFolderLoaded());
  // backup(0) starts folder 0, and the gate holds its worker so the run stays in progress for
  // every case below.
  QCOMPARE(w->backup(0), 0);
  QTRY_VERIFY(f.gate.waiting > 0);
  const std::string id = f.settings.getBackupFolderData(0)->getClientAutobackupId();
  QCOMPARE(f.world.backups.checkExecBackup(id), '2');
  const std::string before = bytesOf(f.settingsPath);

  struct Case {
    const char* name;
    std::function<QPushButton*()> control;
    int code;
  };
  // Settings controls are refused with 8005 and row actions with 8004, including removing the
  // running folder itself.
  const Case cases[] = {
      {"switch", [w] { return w->findChild<QPushButton*>(QStringLiteral("btnAutoBackup")); }, 8005},
      {"timing", [w] { return w->findChild<QPushButton*>(QStringLiteral("lnkTiming")); }, 8005},
      {"hidden", [w] { return w->findChild<QPushButton*>(QStringLiteral("btnHideFile")); }, 8005},
      {"destination", [w] { return w->findChild<QPushButton*>(QStringLiteral("lnkToFolder")); },
       8005},
      {"run now of the other folder", [w] { return execLink(w, 1); }, 8004},
      {"remove the running folder", [w] { return removeLink(w, 0); }, 8004},
      {"remove the other folder", [w] { return removeLink(w, 1); }, 8004},
  };
  for (const Case& c : cases) {
    // Errors are cleared before each click so exactly one code is compared per case.
    f.world.host.alerts_.errors.clear();
    c.control()->click();
    // Processing pending events lets any queued save happen before the file is compared.
    QTest::qWait(0);
    QCOMPARE(f.world.host.alerts_.errors, std::vector<int>{c.code});
    QVERIFY2(bytesOf(f.settingsPath) == before, c.name);
    QVERIFY2(w->isVisible(), c.name);  // no step window opened instead
    QCOMPARE(w->rowCount(), 2);
  }
  QCOMPARE(w->findChild<QPushButton*>(QStringLiteral("btnAutoBackup"))->text(),
           QStringLiteral("ON"));
  QCOMPARE(w->findChild<QPushButton*>(QStringLiteral("btnHideFile"))->isChecked(),
           f.settings.getHideFileBackupFlg());

  // Once released, the run ends and its id is cleared in memory first and in the saved file later,
  // hence the polling check.
  f.gate.open = true;
  QTRY_COMPARE(execLink(w, 0)->text(), QStringLiteral("今すぐ実行する"));
  QVERIFY(f.settings.getBackupFolderData(0)->getClientAutobackupId().empty());
  QTRY_VERIFY(f.saved().getBackupFolderData(0)->getClientAutobackupId().empty());
  delete w;
}

void BackupSettingsWindowTest::runNowThenInterrupt() {
  Fixture f;
  f.gateRuns();
  auto* w = f.open();
  execLink(w, 0)->click();
  QCOMPARE(execLink(w, 0)->text(), QStringLiteral("中断する"));
  QCOMPARE(statusOf(w, 0)->status(), 1);
  // A refresh tick while the run is held keeps the interrupt caption on row 0 and leaves row 1
  // untouched.
  w->tmrRefresh_Tick();
  QCOMPARE(execLink(w, 0)->text(), QStringLiteral("中断する"));
  QCOMPARE(execLink(w, 1)->text(), QStringLiteral("今すぐ実行する"));
  const std::string id = f.settings.getBackupFolderData(0)->getClientAutobackupId();
  // The new run id is 32 characters long and is saved to disk as soon as the run starts.
  QCOMPARE(id.size(), std::size_t{32});
  QCOMPARE(f.saved().getBackupFolderData(0)->getClientAutobackupId(), id);
  QCOMPARE(f.world.backupList.getHistoryDataCount(), 1);
  const HistoryData* front = f.world.backupList.getHistoryData(0);
  QCOMPARE(front->getExecMode(), '2');
  QCOMPARE(front->getStatus(), '0');
  QCOMPARE(front->getClientAutobackupId(), id);
  QCOMPARE(front->getFromFolder(), f.world.root);
  QCOMPARE(front->getToFileId(), std::string("TO"));

  QTRY_VERIFY(f.gate.waiting > 0);
  // The interrupt waits until the worker is held, so it reaches a run that is in progress.
  execLink(w, 0)->click();  // interrupt
  QCOMPARE(f.world.backups.checkExecBackup(id), '3');
  // A press during the cancel only shows the waiting message.
  execLink(w, 0)->click();  // while the cancel goes on
  QCOMPARE(f.world.host.alerts_.texts.back(),
           std::string("自動バックアップをキャンセル処理中です。キャンセル処理が終わるまで"
                       "しばらくお待ちください。(MIPCD003)"));
  f.gate.open = true;
  QTRY_COMPARE(execLink(w, 0)->text(), QStringLiteral("今すぐ実行する"));
  // The interrupted run's history entry ends with status '2' and error status '1'.
  QCOMPARE(front->getStatus(), '2');
  QCOMPARE(front->getErrorStatus(), '1');
  QCOMPARE(f.world.host.alerts_.errors, std::vector<int>{});
  delete w;
}

// A saved run id that matches no running controller makes the first press only clear it: no
// history entry and no controller.
void BackupSettingsWindowTest::aStaleRunIdIsOnlyClearedByThePress() {
  Fixture f;
  f.settings.getBackupFolderData(0)->setClientAutobackupId("0123456789abcdef0123456789abcdef");
  f.settings.save();
  auto* w = f.open();
  execLink(w, 0)->click();
  QCOMPARE(execLink(w, 0)->text(), QStringLiteral("今すぐ実行する"));
  QVERIFY(f.settings.getBackupFolderData(0)->getClientAutobackupId().empty());
  QCOMPARE(f.world.backupList.getHistoryDataCount(), 0);
  QCOMPARE(f.world.backups.getControllerCount(), 0);
  QTRY_VERIFY(f.saved().getBackupFolderData(0)->getClientAutobackupId().empty());

  // With the stale id gone, the second press starts a real run that finishes with status '1'.
  execLink(w, 0)->click();  // the second press runs
  QCOMPARE(f.world.backupList.getHistoryDataCount(), 1);
  QTRY_COMPARE(f.world.backupList.getHistoryData(0)->getStatus(), '1');
  QTRY_COMPARE(execLink(w, 0)->text(), QStringLiteral("今すぐ実行する"));
  delete w;
}

// Without a destination the switch is refused with 8023, stays OFF and nothing is written.
void BackupSettingsWindowTest::switchesSaveAndTheDestinationIsNeededToSwitchOn() {
  Fixture f;
  f.settings.setAutoBackupFlg(false);
  f.settings.setToFolderId("");
  f.settings.save();
  const std::string before = bytesOf(f.settingsPath);
  auto* w = f.open();
  auto* autoBackup = w->findChild<QPushButton*>(QStringLiteral("btnAutoBackup"));
  QTRY_COMPARE(labelText(w, "lblToFolder"), QStringLiteral("未設定"));
  autoBackup->click();
  QCOMPARE(f.world.host.alerts_.errors, std::vector<int>{8023});
  QCOMPARE(autoBackup->text(), QStringLiteral("OFF"));
  QVERIFY(!autoBackup->isChecked());
  QTest::qWait(0);
  QVERIFY(bytesOf(f.settingsPath) == before);

  // The destination is set in memory only; the next click turns the switch on, shows the
  // processing overlay while saving, and writes both the settings and the next schedule with the
  // two folders.
  f.settings.setToFolderId("TO");
  autoBackup->click();
  QCOMPARE(autoBackup->text(), QStringLiteral("ON"));
  QVERIFY(processingShown(w, QStringLiteral("処理中")));
  QTRY_VERIFY(!processingShown(w, QStringLiteral("処理中")));
  QVERIFY(f.saved().getAutoBackupFlg());
  AutobackupNextSchedule next("acct-1", f.world.dir.path());
  QCOMPARE(next.load(), 0);
  QVERIFY(next.getAutoBackupFlg());
  QCOMPARE(next.getBackupFolderDataCount(), 2);

  // Toggling the hidden-file button saves the inverted flag, and the only error stays the first
  // 8023.
  auto* hidden = w->findChild<QPushButton*>(QStringLiteral("btnHideFile"));
  const bool hiddenBefore = f.settings.getHideFileBackupFlg();
  hidden->click();
  QTRY_VERIFY(!processingShown(w, QStringLiteral("処理中")));
  QCOMPARE(f.saved().getHideFileBackupFlg(), !hiddenBefore);
  QCOMPARE(hidden->isChecked(), !hiddenBefore);
  QCOMPARE(f.world.host.alerts_.errors, std::vector<int>{8023});
  delete w;
}

// Removing the last folder shows the empty-list label and saves zero folders to both the settings
// and the next schedule.
void BackupSettingsWindowTest::removingTheOnlyFolderRecomputesTheSchedule() {
  Fixture f;
  f.settings.deleteBackupFolderData(1);
  f.settings.save();
  auto* w = f.open();
  QCOMPARE(w->rowCount(), 1);
  removeLink(w, 0)->click();
  QCOMPARE(w->rowCount(), 0);
  QVERIFY(w->findChild<QLabel*>(QStringLiteral("lblNoFolders"))->isVisible());
  QTRY_VERIFY(!processingShown(w, QStringLiteral("処理中")));
  QCOMPARE(f.saved().getBackupFolderDataCount(), 0);
  AutobackupNextSchedule next("acct-1", f.world.dir.path());
  QCOMPARE(next.load(), 0);
  QCOMPARE(next.getBackupFolderDataCount(), 0);
  QCOMPARE(f.world.host.alerts_.errors, std::vector<int>{});
  delete w;
}

void BackupSettingsWindowTest::childrenReloadTheWindowOrCloseIt() {
  Fixture f;
  auto* w = f.open();
  QTRY_VERIFY(w->toFolderLoaded());
  // Opening the timing step hides this window until the step closes.
  w->findChild<QPushButton*>(QStringLiteral("lnkTiming"))->click();
  QPointer<ORBBackupTimingInputWindowController> child =
      shown<ORBBackupTimingInputWindowController>();
  QVERIFY(child);
  QVERIFY(child->isVisible());
  QVERIFY(!w->isVisible());

  // The step stored a timing and asks its opener to close too with form id 1: this window
  // shows the new timing instead.
  f.settings.setBackupTiming('1');
  f.settings.setBackupTimingDay(15);
  child->closeSelf(1, true);
  QTRY_VERIFY(w->isVisible());
  QVERIFY(!f.closing.closed);
  QCOMPARE(w->findChild<QLabel*>(QStringLiteral("lblTiming"))->text(),
           QStringLiteral("毎月15日 9時05分"));

  // Another form id with close-parent closes this window with it.
  w->findChild<QPushButton*>(QStringLiteral("lnkToFolder"))->click();
  QPointer<ORBWindowController> second = shown<ORBToFolderInputWindowController>();
  QVERIFY(second);
  second->closeSelf(5, true);
  QTRY_VERIFY(f.closing.closed);
  QCOMPARE(f.closing.formId, 5);

  // Closing the window closes an open step too.
  Fixture g;
  auto* w2 = g.open();
  w2->findChild<QPushButton*>(QStringLiteral("lnkAddFolder"))->click();
  QPointer<ORBWindowController> step = shown<ORBFromFolderInputWindowController>();
  QVERIFY(step);
  w2->close();
  QTRY_VERIFY(!step);
}

void BackupSettingsWindowTest::sectionButtonsCloseWithTheirFormIds() {
  // Each case gets its own Fixture because every button closes its window; btnBackupSettings stays
  // disabled as the current section.
  const std::pair<const char*, int> cases[] = {
      {"btnTop", 6}, {"btnBackupState", 2}, {"btnRestoreSettings", 3}, {"btnRestoreState", 4}};
  for (const auto& [name, formId] : cases) {
    Fixture f;
    auto* w = f.open();
    QVERIFY(!w->findChild<QPushButton*>(QStringLiteral("btnBackupSettings"))->isEnabled());
    w->findChild<QPushButton*>(QString::fromLatin1(name))->click();
    QTRY_VERIFY2(f.closing.closed, name);
    QCOMPARE(f.closing.formId, formId);
  }
}

void BackupSettingsWindowTest::anEndedSessionClosesWithFormId5() {
  Fixture f;
  // The session is invalid before opening, so the window closes itself with form id 5 without any
  // click.
  f.world.host.sessionValid = false;
  f.open();
  QTRY_VERIFY(f.closing.closed);
  QCOMPARE(f.closing.formId, 5);
}

void BackupSettingsWindowTest::screenshots() {
  Fixture f;
  f.gateRuns();
  auto* w = f.open();
  QTRY_VERIFY(w->toFolderLoaded());
  screenshot(*w, QStringLiteral("backup-settings-window"));
  // Row 1's run is held by the gate so the second picture shows a running folder; the test waits
  // for the run to end before deleting the window.
  execLink(w, 1)->click();
  QTRY_VERIFY(f.gate.waiting > 0);
  screenshot(*w, QStringLiteral("backup-settings-window-running"));
  f.gate.open = true;
  QTRY_COMPARE(execLink(w, 1)->text(), QStringLiteral("今すぐ実行する"));
  delete w;
}

QTEST_MAIN(BackupSettingsWindowTest)
#include "BackupSettingsWindowTest.moc"
