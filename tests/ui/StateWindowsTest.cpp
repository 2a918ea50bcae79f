/*
 * Checks the backup and restore state windows against a RunWindowsWorld that holds history
 * records, a store, a fake service and the backup and restore managers. open() builds a window,
 * hands it the two history lists and both managers, and shows it; each test then waits for
 * historyJobDone and reads each row's labels by object name. Gate stops a run's worker inside a
 * fake service callback, so a record stays running while the window reads the history, and
 * releases it when opened. Some states are also saved as screenshots, and the detail tests follow
 * the state window into its run window and back.
 */
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "records/BackupFileData.h"
#include "records/BackupFileList.h"
#include "ui/ORBBackupStateWindowController.h"
#include "ui/ORBRestoreStateWindowController.h"
#include "ui/ORBStatusLabel.h"
#include "ui/RunWindowView.h"
#include "ui/support/RunWindowsWorld.h"

using namespace ui_test;

class StateWindowsTest : public QObject {
  Q_OBJECT

 private:
  // pass runs on the worker thread and waits there until open is set; waiting tells the test that
  // the worker has arrived.
  struct Gate {
    // Opens on destruction, so a worker still waiting is released even when a check fails and the
    // test returns early.
    ~Gate() { open = true; }
    std::atomic<bool> open{false};
    std::atomic<int> waiting{0};
    int pass() {
      ++waiting;
      while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Returned as the fake service callback's result.
      return 0;
    }
  };

  template <class Window>
  static Window* open(RunWindowsWorld& world) {
    auto* window = new Window(world.host);
    // All four are set before showSelf; the first test sees the history job already running right
    // after it.
    window->setBackupHistoryList(&world.backupHistory);
    window->setRestoreHistoryList(&world.restoreHistory);
    window->setBackupManagement(&world.backups);
    window->setRestoreManagement(&world.restores);
    window->showSelf();
    return window;
  }
  static QString text(QWidget* row, const char* name) {
    auto* label = row->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
  }
  static ORBStatusLabel* status(QWidget* row) {
    return row->findChild<ORBStatusLabel*>(QStringLiteral("lblStatus"));
  }
  static QPushButton* detail(QWidget* row) {
    return row->findChild<QPushButton*>(QStringLiteral("btnDetail"));
  }
  static bool processing(QWidget& window) {
    auto* veil = window.findChild<QLabel*>(QStringLiteral("lblProcessing"));
    return veil && veil->isVisible();
  }

 private slots:
  void historyOf25EntriesShows20RowsAndScrolls();
  void entryLeftRunningIsRepairedAndSaved();
  void rowsShowEveryKindOfRun();
  void detailOpensTheRunWindowAndComesBack();
  void restoreHistoryWithRunningRow();
};

void StateWindowsTest::historyOf25EntriesShows20RowsAndScrolls() {
  RunWindowsWorld world;
  // Start times end in seconds 10 to 34, as in "20261201093010" to "20261201093034"; newest first
  // puts i = 24 in row 0 and i = 0 in row 24.
  for (int i = 0; i < 25; ++i) {
    world.addBackupRecord("run" + std::to_string(i), '1', 0,
                          "202612010930" + std::to_string(10 + i),
                          "202612010940" + std::to_string(10 + i));
  }
  auto* window = open<ORBBackupStateWindowController>(world);
  QVERIFY(processing(*window));
  QTRY_VERIFY(window->historyJobDone());
  QVERIFY(!processing(*window));
  QCOMPARE(window->rowCount(), 25);
  QScrollArea* scroll = window->scrollArea();
  // 20 rows of 40 pixels plus the frame on both sides: 20 rows show and the other 5 are reached by
  // scrolling.
  QCOMPARE(scroll->height(), 20 * 40 + 2 * scroll->frameWidth());
  QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
  // Newest first, dates over two lines.
  QCOMPARE(text(window->row(0), "lblStartAt"), QStringLiteral("2026/12/01\n09:30:34"));
  QCOMPARE(text(window->row(24), "lblEndAt"), QStringLiteral("2026/12/01\n09:40:10"));

  // A refresh keeps the scroll position.
  scroll->verticalScrollBar()->setValue(120);
  window->refresh();
  QCOMPARE(scroll->verticalScrollBar()->value(), 120);
  screenshot(*window, QStringLiteral("state-window-backup-25-rows"));
  window->close();
}

void StateWindowsTest::entryLeftRunningIsRepairedAndSaved() {
  RunWindowsWorld world;
  // A record left with status '0' is rewritten on opening to status '2' with error status '9', in
  // a single save.
  world.addBackupRecord("crashed", '0');
  const int savesBefore = world.store.backupListSaves;
  auto* window = open<ORBBackupStateWindowController>(world);
  QTRY_VERIFY(window->historyJobDone());
  QCOMPARE(status(window->row(0))->text(), QStringLiteral("未完了\n(不慮の事態)"));
  QCOMPARE(world.store.backupListSaves, savesBefore + 1);
  QCOMPARE(world.store.backupList.getHistoryData(0)->getStatus(), '2');
  QCOMPARE(world.store.backupList.getHistoryData(0)->getErrorStatus(), '9');

  // Entries that end while the window is open are ended by the refresh, in memory only.
  world.addBackupRecord("endedUnrecorded", '0', 0, "20261202090000", "20261202091000");
  world.addBackupRecord("goneWithoutEnd", '0', '1', "20261203090000");
  // Both records are added after the window has opened, so only the refresh below sees them.
  const int savesNow = world.store.backupListSaves;
  window->refresh();
  QCOMPARE(window->rowCount(), 3);
  QCOMPARE(status(window->row(0))->text(), QStringLiteral("未完了\n(中断)"));
  QCOMPARE(status(window->row(1))->text(), QStringLiteral("完了"));
  // The refresh changes no saved data.
  QCOMPARE(world.store.backupListSaves, savesNow);
  window->close();
}

void StateWindowsTest::rowsShowEveryKindOfRun() {
  RunWindowsWorld world;
  // Files for the running backup to send, so its worker reaches the gate.
  libs_test::writeFile(world.root + "/a.txt", std::string(5000, 'a'));
  libs_test::writeFile(world.root + "/b.txt", std::string(7000, 'b'));
  world.addBackupRecord("notRun", '3', 0, "20261128020000", "");
  HistoryData* stopped =
      world.addBackupRecord("stopped", '2', '1', "20261129020000", "20261129020512");
  stopped->setFileCount(1200);
  stopped->setFileSize(734003200);
  HistoryData* full = world.addBackupRecord("full", '2', '2', "20261130020000", "20261130021003");
  full->setFileCount(88);
  full->setFileSize(52428800);
  HistoryData* done = world.addBackupRecord("done", '1', 0, "20261201020000", "20261201020133");
  done->setFileCount(342);
  // 12582912 bytes is 12 × 1048576, shown as "12.0MB", so MB here means 1048576 bytes.
  done->setFileSize(12582912);
  HistoryData* running = world.addBackupRecord("running", '0', 0, "20261202020000", "");
  Gate gate;
  // Every part sent waits at the gate, so this record stays running.
  world.service.onPart = [&](const libs_test::Part&, int) { return gate.pass(); };
  QCOMPARE(world.backups.execBackup(running, '2'), 0);
  // Waits until the worker is blocked, so the record is running when the window reads the history.
  QTRY_VERIFY(gate.waiting > 0);

  auto* window = open<ORBBackupStateWindowController>(world);
  QTRY_VERIFY(window->historyJobDone());
  QCOMPARE(window->rowCount(), 5);
  QCOMPARE(status(window->row(0))->text(), QStringLiteral("実行中"));  // its run goes on
  QCOMPARE(status(window->row(1))->text(), QStringLiteral("完了"));
  QCOMPARE(text(window->row(1), "lblFileCount"), QStringLiteral("342ファイル"));
  QCOMPARE(text(window->row(1), "lblFileSize"), QStringLiteral("12.0MB"));
  QCOMPARE(status(window->row(2))->text(), QStringLiteral("未完了\n(容量不足)"));
  QCOMPARE(status(window->row(3))->text(), QStringLiteral("未完了\n(中断)"));
  // The oldest record is the last row: no count, no size and no detail button.
  QWidget* notRun = window->row(4);
  QCOMPARE(status(notRun)->text(), QStringLiteral("未実行"));
  QCOMPARE(text(notRun, "lblFileCount"), QString());
  QCOMPARE(text(notRun, "lblFileSize"), QString());
  QVERIFY(detail(notRun)->isHidden());
  QVERIFY(!detail(window->row(3))->isHidden());
  screenshot(*window, QStringLiteral("state-window-backup"));
  window->close();
}

void StateWindowsTest::detailOpensTheRunWindowAndComesBack() {
  RunWindowsWorld world;
  // Three files, so the run window lists three rows.
  for (int i = 0; i < 3; ++i) libs_test::writeFile(world.root + "/f" + std::to_string(i), "x");
  HistoryData* record = world.addBackupRecord("done", '0');
  QCOMPARE(world.backups.execBackup(record, '2'), 0);
  // A count of 0 means the run has ended and its controller is gone.
  QTRY_COMPARE(world.backups.getControllerCount(), 0);
  QCOMPARE(record->getStatus(), '1');

  QPointer<ORBBackupStateWindowController> window = open<ORBBackupStateWindowController>(world);
  QTRY_VERIFY(window->historyJobDone());
  // Detail hides the state window and shows the run window; closing the run window deletes it and
  // shows the state window again.
  detail(window->row(0))->click();
  QPointer<RunWindowView> run = window->runWindow();
  QVERIFY(run);
  QVERIFY(window->isHidden());
  QVERIFY(run->isVisible());
  QTRY_COMPARE(run->shownRowCount(), 3);
  run->close();
  QTRY_VERIFY(!run);
  QVERIFY(window->isVisible());
  QTRY_COMPARE(world.backups.getControllerCount(), 0);

  // A section button closes the window with its form id.
  int formId = -1;
  // Reads the form id in the closed event, before the window is deleted and the QPointer becomes
  // null.
  window->setClosedEvent([&](ORBWindowController& closed) { formId = closed.getOpenFormId(); });
  window->findChild<QPushButton*>(QStringLiteral("btnRestoreSettings"))->click();
  QTRY_VERIFY(!window);
  QCOMPARE(formId, 3);
}

void StateWindowsTest::restoreHistoryWithRunningRow() {
  RunWindowsWorld world;
  world.addRestoreRecord("crashed", '0', 0, "20261127100000", "");
  world.addRestoreRecord("stopped", '2', '1', "20261128100000", "20261128100230");
  world.addRestoreRecord("done", '1', 0, "20261129100000", "20261129100410");
  HistoryData* running = world.addRestoreRecord("running", '0', 0, "20261130100000", "");
  auto list = std::make_unique<BackupFileList>();
  BackupFileData entry;
  entry.setFileId("ID");
  entry.setFileRelativePath("photos:a.jpg");
  entry.setFileSize(10);
  entry.setTarget(true);
  entry.setStatus('5');
  list->addBackupFileData(entry);
  // Ten bytes, matching the entry's size of 10.
  world.service.files["ID"] = "0123456789";
  Gate gate;
  // The download waits at the gate, so this restore stays running.
  world.service.onDownload = [&](const std::string&, long long) { return gate.pass(); };
  QCOMPARE(world.restores.execRestore(running, std::move(list), '2'), 0);
  QTRY_VERIFY(gate.waiting > 0);

  auto* window = open<ORBRestoreStateWindowController>(world);
  QTRY_VERIFY(window->historyJobDone());
  QCOMPARE(window->rowCount(), 4);
  QCOMPARE(status(window->row(0))->text(), QStringLiteral("実行中"));
  QCOMPARE(status(window->row(1))->text(), QStringLiteral("完了"));
  QCOMPARE(status(window->row(2))->text(), QStringLiteral("未完了\n(中断)"));
  QCOMPARE(status(window->row(3))->text(), QStringLiteral("未完了\n(不慮の事態)"));
  QCOMPARE(text(window->row(1), "lblFileCount"), QStringLiteral("<none>"));
  screenshot(*window, QStringLiteral("state-window-restore"));

  // Closing the state window while its run window shows a running restore only hides the run.
  detail(window->row(0))->click();
  QPointer<RunWindowView> run = window->runWindow();
  QVERIFY(run);
  auto* controller = world.restores.getController(world.restores.searchDispIdx("running"));
  QVERIFY(controller->isVisible());
  // Closing the state window deletes the run window but only hides the controller; the restore
  // keeps running until the gate opens.
  window->close();
  QTRY_VERIFY(!run);
  QVERIFY(!controller->isVisible());
  QCOMPARE(world.restores.checkExecRestore("running"), '2');
  gate.open = true;
  QTRY_COMPARE(world.restores.getControllerCount(), 0);
  // Once released, the restore ends, its controller is removed and the record's status becomes
  // '1'.
  QCOMPARE(running->getStatus(), '1');
}

QTEST_MAIN(StateWindowsTest)
#include "StateWindowsTest.moc"
