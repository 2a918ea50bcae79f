// The program as a process: single instance, hand-over, start-up failure. The program prints
// its alerts and events (TESSARA_PRINT_EVENTS=1) and answers each alert with its default, so
// no screen is needed.
#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "AppProcess.h"
#include "localfiles/InstanceLock.h"

using namespace app_test;

class ProcessTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void aSecondStartHandsOverAndEnds_data();
  void aSecondStartHandsOverAndEnds();
  void aFrozenFirstMeans9007();
  void aLockHeldByTheCommandLineMeans9007();
  void fiveStartsAtOnceLeaveOneRunning();
  void aDataDirectoryThatCannotBeMadeShowsItsErrorAndNoStatusItem();

 private:
  // A fresh temporary directory per test, made in init, so no lock, socket or data survives from
  // an earlier test.
  std::unique_ptr<QTemporaryDir> root_;
  QString dataDir() const { return root_->path() + "/data"; }
};

void ProcessTest::init() { root_ = std::make_unique<QTemporaryDir>(); }

void ProcessTest::aSecondStartHandsOverAndEnds_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("event");
  // No paths asks the running program to reopen, paths ask it to open them, --upload-window shows
  // that window, and --autostart hands over nothing.
  QTest::newRow("no paths: reopen") << QStringList() << "reopen";
  QTest::newRow("two paths: open") << QStringList{"a b.txt", "写真 フォルダ"} << "open\t";
  QTest::newRow("upload window") << QStringList{"--upload-window"} << "upload-window";
  QTest::newRow("autostart: nothing") << QStringList{"--autostart"} << "";
}

void ProcessTest::aSecondStartHandsOverAndEnds() {
  QFETCH(QStringList, args);
  QFETCH(QString, event);
  const QString root = root_->path();
  // Both paths are created under the root so the second start can pass them as relative names.
  QFile(root + "/a b.txt").open(QIODevice::WriteOnly);
  QDir().mkpath(root + "/写真 フォルダ");
  Program first(root, dataDir());
  first.start();
  // The status event marks the first program as up.
  QVERIFY2(first.waitFor("status\t"), qPrintable(first.err()));
  Program second(root, dataDir());
  second.start(args);
  QCOMPARE(second.finish(), 0);
  QVERIFY2(!second.has("alert\t"), qPrintable(second.err()));
  if (event.isEmpty()) {
    // For --autostart nothing should arrive, so the test waits 300 ms and checks that no event of
    // any kind was printed.
    QTest::qWait(300);
    QVERIFY(!first.has("reopen") && !first.has("open\t") && !first.has("upload-window"));
  } else {
    QVERIFY2(first.waitFor(event), qPrintable(first.err()));
  }
  if (event == "open\t") {
    // Both paths, made absolute against where the second start ran.
    QVERIFY(first.err().contains("open\t" + root + "/a b.txt\n" + root + "/写真 フォルダ\n"));
  }
  QVERIFY(first.running());
}

void ProcessTest::aFrozenFirstMeans9007() {
  Program first(root_->path(), dataDir());
  first.start();
  QVERIFY(first.waitFor("status\t"));
  ::kill(static_cast<pid_t>(first.pid()), SIGSTOP);
  // The first program was stopped with SIGSTOP just above, so it never answers the hand-over and
  // the second must give up by itself.
  Program second(root_->path(), dataDir());
  QElapsedTimer t;
  t.start();
  second.start();
  QVERIFY2(second.waitFor(alertLine(9007)), qPrintable(second.err()));
  QVERIFY(t.elapsed() < 10000);  // the hand-over gives up after 2 s, not at a network timeout
  // A failed hand-over ends the second start with 1.
  QCOMPARE(second.finish(), 1);
  ::kill(static_cast<pid_t>(first.pid()), SIGCONT);
}

void ProcessTest::aLockHeldByTheCommandLineMeans9007() {
  // tessara-cli takes the same lock through the same core class.
  QDir().mkpath(dataDir());
  // The test takes the data directory's lock itself before the program starts.
  auto cli = std::make_unique<InstanceLock>(dataDir().toStdString());
  QCOMPARE(cli->acquire(), 0);
  Program program(root_->path(), dataDir());
  program.start();
  QVERIFY2(program.waitFor(alertLine(9007)), qPrintable(program.err()));
  QCOMPARE(program.finish(), 1);
  // The program ends before it ever reports its status.
  QVERIFY(!program.has("status\t"));
  // And the other way round: the running program holds the lock against the command line.
  cli.reset();
  Program running(root_->path(), dataDir());
  running.start();
  QVERIFY(running.waitFor("status\t"));
  InstanceLock again(dataDir().toStdString());
  // While the program runs, a second lock on the same directory is refused with 9007.
  QCOMPARE(again.acquire(), 9007);
}

void ProcessTest::fiveStartsAtOnceLeaveOneRunning() {
  std::vector<std::unique_ptr<Program>> programs;
  for (int i = 0; i < 5; ++i) {
    programs.push_back(std::make_unique<Program>(root_->path(), dataDir()));
  }
  // All five start before any is waited on, so they race for the lock.
  for (auto& p : programs) p->start();
  int handedOver = 0;
  Program* runner = nullptr;
  for (auto& p : programs) {
    // Each hand-over ends with 0; the start whose finish gives -100 within 8 s is taken as the
    // runner and must still be running.
    const int code = p->finish(8000);
    if (code == 0) ++handedOver;
    if (code == -100) runner = p.get();
  }
  QCOMPARE(handedOver, 4);
  QVERIFY(runner && runner->running());
}

void ProcessTest::aDataDirectoryThatCannotBeMadeShowsItsErrorAndNoStatusItem() {
  // A plain file where a directory is needed makes the data directory impossible to create.
  const QString blocked = root_->path() + "/file";
  QFile(blocked).open(QIODevice::WriteOnly);
  Program program(root_->path(), blocked + "/data");
  program.start();
  QCOMPARE(program.finish(), 1);
  QVERIFY2(program.has(alertLine(1203)), qPrintable(program.err()));
  QVERIFY(!program.has("status\t"));
}

QTEST_GUILESS_MAIN(ProcessTest)
#include "ProcessTest.moc"
