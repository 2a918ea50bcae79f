/*
 * Tests the backup and restore run detail windows against a RunWindowsWorld with fake services.
 * Gate blocks the fake service's worker on a part upload or download until the test opens it, so a
 * run can be looked at while in progress. The backup test runs 250 files and checks paging at 100
 * rows, that progress reports change only the run's arrays until a refresh shows their page, that
 * closing a running run's window only hides it, and how the finished run reloads its details. The
 * restore test checks entry statuses while one download is held and after the run ends.
 */
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/RunProgress.h"
#include "records/BackupFileData.h"
#include "records/BackupFileList.h"
#include "ui/ORBBackupState2View.h"
#include "ui/ORBRestoreState2View.h"
#include "ui/ORBStatusLabel.h"
#include "ui/support/RunWindowsWorld.h"

using namespace ui_test;

class RunWindowTest : public QObject {
  Q_OBJECT

 private:
  // Holds every part upload of the fake service until released.
  struct Gate {
    // A failed check leaves the test early: the worker must not wait for ever.
    ~Gate() { open = true; }
    // Set by the test, or the destructor, to release every held call.
    std::atomic<bool> open{false};
    // Counts calls that reached the gate, so the test knows the worker is held.
    std::atomic<int> waiting{0};
    // Counts itself in, spins in 1 ms sleeps until open, then returns 0 as the hook's result.
    int pass() {
      ++waiting;
      while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 0;
    }
  };

  static QString labelText(QWidget& window, const char* name) {
    auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QString();
  }
  // True while the "processing" label is visible, the veil shown while a detail list loads.
  static bool processing(QWidget& window) {
    auto* veil = window.findChild<QLabel*>(QStringLiteral("lblProcessing"));
    return veil && veil->isVisible();
  }

 private slots:
  void backupRunOf250FilesPagesAndDrawsOnlyTheShownPage();
  void restoreRunShowsExcludedEntriesWithoutSuffix();
};

void RunWindowTest::backupRunOf250FilesPagesAndDrawsOnlyTheShownPage() {
  RunWindowsWorld world;
  for (int i = 0; i < 250; ++i) {
    // Zero-padded names, i = 7 giving file007, with distinct sizes of 1000 + i bytes.
    libs_test::writeFile(
        world.root + "/file" + QString::number(i).rightJustified(3, '0').toStdString(),
        std::string(1000 + i, 'x'));
  }
  HistoryData* record = world.addBackupRecord("run1");
  Gate gate;
  // Every part goes through the gate, so the first upload holds the run.
  world.service.onPart = [&](const libs_test::Part&, int) { return gate.pass(); };
  QCOMPARE(world.backups.execBackup(record, '2'), 0);
  auto* run = world.backups.getController(world.backups.searchDispIdx("run1"));
  QVERIFY(run);
  // Waits until the worker is held and the run has a status for all 250 files.
  QTRY_VERIFY(gate.waiting > 0);
  QTRY_COMPARE(run->statusList().size(), std::size_t{250});

  // Showing a running run returns its existing controller.
  QCOMPARE(world.backups.dispBackup(record), run);
  auto* view = new ORBBackupState2View(world.host, world.backups, "run1");
  view->setBackupHistoryList(&world.backupHistory);
  view->showSelf();
  view->refresh();
  QCOMPARE(view->shownRowCount(), 100);
  // 250 entries at 100 per page give 3 pages.
  QCOMPARE(labelText(*view, "lblPage"), QStringLiteral("1 / 3"));
  QCOMPARE(labelText(*view, "lblFileCount"), QStringLiteral("250ファイル"));
  QCOMPARE(labelText(*view, "lblStatus"),
           QStringLiteral("現在250ファイル中0ファイルが完了しています。"));
  QVERIFY(labelText(*view, "lblTime").startsWith(QStringLiteral("経過時間：")));
  QCOMPARE(view->rowStatus(0)->status(), 2);   // "アップロード中", held at its first part
  QCOMPARE(view->rowStatus(10)->status(), 6);  // "待機中"
  screenshot(*view, QStringLiteral("run-window-backup-running"));

  // A report for an entry of page 3 changes the arrays only.
  RunReport report;
  report.code = RunReport::kEntryStatus;
  report.index = 210;
  report.value = RunReport::kShowNotDone;
  report.errorStatus = '9';
  run->bwAutobackup_ProgressChanged(report);
  report.code = RunReport::kEntryProgress;
  report.value = 40;
  run->bwAutobackup_ProgressChanged(report);
  QCOMPARE(run->statusList()[210], 5);
  QCOMPARE(run->situationList()[210], 40);
  view->refresh();
  for (int row = 0; row < view->shownRowCount(); ++row) {
    QVERIFY(view->rowStatus(row)->status() != 5);
    QVERIFY(view->rowPercent(row) != 40);
  }

  auto* next = view->findChild<QPushButton*>(QStringLiteral("btnNextPage"));
  auto* prev = view->findChild<QPushButton*>(QStringLiteral("btnPrevPage"));
  // On page 1 Previous is disabled; two clicks reach page 3 with 50 rows and disable Next.
  QVERIFY(!prev->isEnabled());
  next->click();
  next->click();
  QCOMPARE(labelText(*view, "lblPage"), QStringLiteral("3 / 3"));
  QCOMPARE(view->shownRowCount(), 50);
  QVERIFY(!next->isEnabled());
  QCOMPARE(view->rowStatus(10)->status(), 5);
  QCOMPARE(view->rowStatus(10)->text(), QStringLiteral("未完了\n(不慮の事態)"));
  QCOMPARE(view->rowPercent(10), 40);
  QCOMPARE(view->rowPath(10),
           QString::fromStdString(run->getBackupFileList().getBackupFileData(210)->getFilePath()));

  // Closing the window of a running run only hides the run, which goes on to its end.
  QPointer<ORBBackupState2View> closed(view);
  // The view is deleted on close while the run stays hidden and still reports '2'.
  view->close();
  QTRY_VERIFY(!closed);
  QVERIFY(!run->isVisible());
  QCOMPARE(world.backups.checkExecBackup("run1"), '2');
  // Opening the gate lets the run finish; one part per file gives 250 parts.
  gate.open = true;
  QTRY_COMPARE_WITH_TIMEOUT(world.backups.getControllerCount(), 0, 60000);
  QCOMPARE(record->getStatus(), '1');
  QCOMPARE(world.service.parts.size(), std::size_t{250});

  // The finished run shown again: "処理中" while its detail list loads, then its first page.
  auto* shown = world.backups.dispBackup(record);
  QVERIFY(shown);
  auto* again = new ORBBackupState2View(world.host, world.backups, "run1");
  again->setBackupHistoryList(&world.backupHistory);
  again->showSelf();
  again->refresh();
  QVERIFY(processing(*again));
  QTRY_VERIFY(!shown->isBusy());
  again->refresh();
  QVERIFY(!processing(*again));
  QCOMPARE(again->shownRowCount(), 100);
  QCOMPARE(labelText(*again, "lblPage"), QStringLiteral("1 / 3"));
  QCOMPARE(labelText(*again, "lblStatus"), QStringLiteral("完了"));
  QCOMPARE(labelText(*again, "lblFileCount"), QStringLiteral("250ファイル"));
  QCOMPARE(again->rowStatus(0)->status(), 4);
  QCOMPARE(again->rowPercent(0), 100);
  screenshot(*again, QStringLiteral("run-window-backup-finished"));
  // Changing page loads again; after the next idle refresh page 2 begins with stored detail entry
  // 100.
  again->findChild<QPushButton*>(QStringLiteral("btnNextPage"))->click();
  QTRY_COMPARE(again->shownRowCount(), 100);
  QTRY_VERIFY(!shown->isBusy());
  again->refresh();
  QCOMPARE(labelText(*again, "lblPage"), QStringLiteral("2 / 3"));
  QCOMPARE(
      again->rowPath(0),
      QString::fromStdString(world.store.details["run1"].getBackupFileData(100)->getFilePath()));
  again->close();
  QTRY_COMPARE(world.backups.getControllerCount(), 0);  // a finished run's window closes it
}

void RunWindowTest::restoreRunShowsExcludedEntriesWithoutSuffix() {
  RunWindowsWorld world;
  HistoryData* record = world.addRestoreRecord("restore1");
  auto list = std::make_unique<BackupFileList>();
  // Entries use ':' separators; a path with no '.' is taken as a folder, and entry 4 is marked not
  // present locally.
  const char* paths[] = {"photos", "photos:2010", "photos:2010:a.jpg", "photos:2010:b.jpg",
                         "photos:note.txt"};
  int n = 0;
  for (const char* path : paths) {
    BackupFileData entry;
    entry.setFileId("ID" + std::to_string(n));
    entry.setFileRelativePath(path);
    const bool folder = std::string(path).find('.') == std::string::npos;
    entry.setFolderFlg(folder);
    entry.setFileSize(folder ? 0 : 3000);
    entry.setTarget(n != 4);  // the last one is not on this computer
    entry.setStatus('5');
    list->addBackupFileData(entry);
    world.service.files["ID" + std::to_string(n)] = std::string(folder ? 0 : 3000, 'y');
    ++n;
  }
  Gate gate;
  // Only ID3 (b.jpg) is held, so a.jpg can finish while b.jpg waits.
  world.service.onDownload = [&](const std::string& id, long long) {
    return id == "ID3" ? gate.pass() : 0;
  };
  QCOMPARE(world.restores.execRestore(record, std::move(list), '2'), 0);
  auto* run = world.restores.getController(world.restores.searchDispIdx("restore1"));
  QTRY_VERIFY(gate.waiting > 0);
  QCOMPARE(world.restores.dispRestore(record), run);
  auto* view = new ORBRestoreState2View(world.host, world.restores, "restore1");
  view->setRestoreHistoryList(&world.restoreHistory);
  view->showSelf();
  // Rows may not exist yet, so -1 keeps the wait going until row 2 exists and shows 4.
  QTRY_COMPARE(view->rowStatus(2) ? view->rowStatus(2)->status() : -1, 4);
  view->refresh();
  QCOMPARE(view->shownRowCount(), 5);
  // The window shows '/' where the list used ':'.
  QCOMPARE(view->rowPath(2), QStringLiteral("photos/2010/a.jpg"));
  QCOMPARE(view->rowStatus(3)->status(), 3);  // "復元中"
  QCOMPARE(view->rowStatus(4)->status(), 6);
  QCOMPARE(labelText(*view, "lblToFolder"), QString::fromStdString(world.root));
  screenshot(*view, QStringLiteral("run-window-restore-running"));
  gate.open = true;
  // Waits for the run's mode to become '4' after the gate opens, before the final state is read.
  QTRY_COMPARE(run->getMode(), '4');
  view->refresh();
  QCOMPARE(view->rowStatus(4)->status(), 7);  // left alone: "対象外", no suffix
  QCOMPARE(view->rowStatus(4)->text(), QStringLiteral("対象外"));
  QCOMPARE(labelText(*view, "lblStatus"), QStringLiteral("完了"));
  screenshot(*view, QStringLiteral("run-window-restore-finished"));
  view->close();
  QTRY_COMPARE(world.restores.getControllerCount(), 0);
}

QTEST_MAIN(RunWindowTest)
#include "RunWindowTest.moc"
