// The top window's start-at-login switch against a real autostart directory.
#include <QApplication>
#include <QTest>
#include <filesystem>

#include "support/RunWindowsWorld.h"
#include "ui/StartAtLoginSwitch.h"

using namespace ui_test;

class StartAtLoginSwitchTest : public QObject {
  Q_OBJECT

 private slots:
  // The first run's setup has written the entry: the switch shows it, turning it off removes
  // the entry and turning it on writes it again, with the running program's path.
  void theSwitchRemovesAndRecreatesTheEntry() {
    libs_test::TempDir dir;
    TestAppHost host(dir.path());
    const AutostartEntry entry(std::filesystem::path(dir.path()) / "config", "/usr/bin/tessara");
    QCOMPARE(entry.write(), 0);

    StartAtLoginSwitch toggle(host, entry);
    QVERIFY(!toggle.isEnabled());  // looking at the entry
    QTRY_VERIFY(toggle.isEnabled());
    QVERIFY(toggle.isChecked());

    toggle.click();
    QTRY_VERIFY(toggle.isEnabled());
    QVERIFY(!toggle.isChecked());
    QVERIFY(!entry.exists());

    toggle.click();
    QTRY_VERIFY(toggle.isEnabled());
    QVERIFY(toggle.isChecked());
    QVERIFY(entry.exists());
    QVERIFY(libs_test::readFile(entry.path()).find("Exec=/usr/bin/tessara --autostart\n") !=
            std::string::npos);
    QVERIFY(host.alerts_.errors.empty());
  }

  // Switched off earlier: the switch shows it off.
  void noEntryShowsOff() {
    libs_test::TempDir dir;
    TestAppHost host(dir.path());
    StartAtLoginSwitch toggle(
        host, AutostartEntry(std::filesystem::path(dir.path()) / "config", "/usr/bin/tessara"));
    QTRY_VERIFY(toggle.isEnabled());
    QVERIFY(!toggle.isChecked());
    QCOMPARE(toggle.objectName(), QStringLiteral("chkStartAtLogin"));
  }

  // The entry cannot be written: the code is shown and the switch stays off.
  void aFailureIsShownAndTheSwitchGoesBack() {
    libs_test::TempDir dir;
    TestAppHost host(dir.path());
    const auto config = std::filesystem::path(dir.path()) / "config";
    libs_test::writeFile(config.string(), "");  // a file where the directory should be
    StartAtLoginSwitch toggle(host, AutostartEntry(config, "/usr/bin/tessara"));
    QTRY_VERIFY(toggle.isEnabled());
    toggle.click();
    QTRY_VERIFY(toggle.isEnabled());
    QVERIFY(!toggle.isChecked());
    QCOMPARE(host.alerts_.errors, std::vector<int>{1203});
  }

  // Closed while its job runs: the job's end finds no switch and nothing breaks.
  void closedWhileWorking() {
    libs_test::TempDir dir;
    TestAppHost host(dir.path());
    const AutostartEntry entry(std::filesystem::path(dir.path()) / "config", "/usr/bin/tessara");
    {
      auto toggle = std::make_unique<StartAtLoginSwitch>(host, entry);
      QTRY_VERIFY(toggle->isEnabled());
      toggle->click();
    }
    QTRY_VERIFY(entry.exists());
    QTest::qWait(50);  // the job's completion has run
  }
};

QTEST_MAIN(StartAtLoginSwitchTest)
#include "StartAtLoginSwitchTest.moc"
