/*
 * Drives the three setup windows (destination folder name, source folder, backup timing) through
 * fake host services and checks which alerts are shown, what is saved on disk and which window
 * opens or closes with which form id. Step<W> builds one window over a FakeAppHost and its Records
 * and watches it close; each test shows the window, acts with clicks and typing, then calls
 * settle() to finish pending jobs before checking. Saved values are read back from disk by
 * reload(), not from the records in memory. Step(true) first gives the records the values of a
 * finished setup, so the same window can be checked on a first run and on a later one.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>

#include "foundation/Error.h"
#include "platform/HostName.h"
#include "records/BackupFolderData.h"
#include "ui/ORBBackupTimingInputWindowController.h"
#include "ui/ORBFromFolderInputWindowController.h"
#include "ui/ORBToFolderInputWindowController.h"
#include "ui/WindowTestSupport.h"

using namespace ui_test;

namespace {

// qobject_cast would also match subclasses, so the exact class name is compared as well; windows
// that are hidden or closing are skipped, and the result is nullptr when none matches.
template <typename T>
T* openWindow(const char* className) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<T*>(w);
        window && window->isVisible() && !window->isClosing() &&
        QString::fromLatin1(className) == window->metaObject()->className())
      return window;
  return nullptr;
}

// A finished setup: timing '2' with Tuesday at 7:45 and day 0, which the timing window shows as
// day 1.
void completeSetup(BackupSettings& settings) {
  settings.setBackupTiming('2');
  settings.setBackupTimingWeekTue(true);
  settings.setBackupTimingHour(7);
  settings.setBackupTimingMin(45);
  settings.setBackupTimingDay(0);
}

void addFolder(BackupSettings& settings, const char* path) {
  BackupFolderData folder;
  folder.setFolderPath(path);
  // On failure QCOMPARE returns only from addFolder; the calling test goes on.
  QCOMPARE(settings.addBackupFolderData(folder), 0);
}

BackupSettings reload() {
  // A fresh object for account "acct-1" under the working directory, so only what was actually
  // written is seen.
  BackupSettings loaded("acct-1", QDir::currentPath().toStdString());
  loaded.load();
  return loaded;
}

template <typename W>
struct Step {
  FakeAppHost host;
  Records records{host};
  // Records whether the window closed, with which form id and whether its opener was asked to
  // close too.
  Closing closing;
  QPointer<W> window;

  explicit Step(bool setUp = false) {
    // Applied before the window is built, so the window sees the finished setup from the start.
    if (setUp) completeSetup(records.backup);
    window = new W(host);
    records.handTo(*window);
    closing.watch(*window);
  }
  ~Step() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = qobject_cast<ORBWindowController*>(w)) delete c;
  }
  void settle() {
    // finishJobs ends the host's pending jobs; processEvents then delivers what their ends queued,
    // such as closing or opening windows.
    host.finishJobs();
    QCoreApplication::processEvents();
  }
};

}  // namespace

class SetupStepsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qputenv("HOME", "/home/tester"); }

  // ---- step 1 ----

  void toFolderNameChecks_data() {
    // An empty shown column means no alert at all; otherwise the alert expected is "error:"
    // followed by the code.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("255 characters") << QString(255, QLatin1Char('a')) << "";
    // 255 copies of U+3042, each three bytes in UTF-8 (765 bytes), are still accepted, so the
    // limit counts characters, not bytes.
    QTest::newRow("255 Japanese characters") << QString(255, QChar(0x3042)) << "";
    // One more character, 256, is refused with 8013.
    QTest::newRow("256 characters") << QString(256, QLatin1Char('a')) << "error:8013";
    QTest::newRow("leading period") << ".backup"
                                    << "error:8012";
    QTest::newRow("colon") << "pc:1"
                           << "error:8011";
    QTest::newRow("double quote") << "a\"b"
                                  << "error:8011";
  }
  void toFolderNameChecks() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    Step<ORBToFolderInputWindowController> s;
    s.window->showSelf();
    s.settle();
    auto* field = child<QLineEdit>(s.window, "txtFolderName");
    // The window fills in a name after its job ends, so it is cleared before typing.
    field->clear();
    typeText(field, name);
    QTest::mouseClick(child<QPushButton>(s.window, "btnNext"), Qt::LeftButton);
    s.settle();
    if (shown.isEmpty()) {
      QVERIFY(s.host.fakeAlerts.shown.empty());
      // Exactly one folder is created, with the typed name unchanged.
      QCOMPARE(s.host.fakeService.createdNames, std::vector<std::string>{name.toStdString()});
      QCOMPARE(reload().getToFolderId(), std::string("dest-1"));
      QVERIFY(!s.window->isVisible());
      // Success hides step 1 and opens step 2.
      QVERIFY(openWindow<ORBFromFolderInputWindowController>("ORBFromFolderInputWindowController"));
    } else {
      QCOMPARE(s.host.fakeAlerts.shown, std::vector<std::string>{shown.toStdString()});
      QVERIFY(s.host.fakeService.createdNames.empty());
      QVERIFY(s.window->isVisible());
    }
  }

  void toFolderNextNeedsMoreThanBlanks() {
    Step<ORBToFolderInputWindowController> s;
    s.window->showSelf();
    s.settle();
    auto* field = child<QLineEdit>(s.window, "txtFolderName");
    auto* next = child<QPushButton>(s.window, "btnNext");
    QVERIFY(next->isEnabled());  // the computer's name
    field->clear();
    QVERIFY(!next->isEnabled());
    // A space, an ideographic space (U+3000) and a tab: blanks only, so Next stays disabled.
    typeText(field, QStringLiteral(" \u3000\t"));
    QVERIFY(!next->isEnabled());
    // Appended after the blanks; one non-blank character is enough.
    typeText(field, QStringLiteral("x"));
    QVERIFY(next->isEnabled());
  }

  void toFolderOpensWithSavedNameElseComputerName() {
    {
      Step<ORBToFolderInputWindowController> s;
      s.window->showSelf();
      // The processing label shows while the lookup job is still pending, before settle.
      QVERIFY(processingShown(s.window, QStringLiteral("処理中")));
      s.settle();
      QCOMPARE(child<QLineEdit>(s.window, "txtFolderName")->text().toStdString(),
               HostName::computerName());
      QVERIFY(child<QPushButton>(s.window, "btnSkip")->isVisible());
    }
    {
      Step<ORBToFolderInputWindowController> s(true);
      s.records.backup.setToFolderId("f-9");
      // The id saved in the records points at this fake service entry, and the field shows that
      // entry's name.
      s.host.fakeService.files["f-9"] =
          FakeAccountService::file("f-9", "仕事のPC", "/自動バックアップ/仕事のPC", true);
      s.window->showSelf();
      s.settle();
      QCOMPARE(child<QLineEdit>(s.window, "txtFolderName")->text(), QStringLiteral("仕事のPC"));
      // Skip is offered only on a first run.
      QVERIFY(!child<QPushButton>(s.window, "btnSkip")->isVisible());
      // Setup completed: Next closes with form id 1 and its opener with it.
      QTest::mouseClick(child<QPushButton>(s.window, "btnNext"), Qt::LeftButton);
      s.settle();
      QVERIFY(s.closing.closed);
      QCOMPARE(s.closing.formId, 1);
      QVERIFY(s.closing.closeParent);
    }
  }

  void toFolderRefusals_data() {
    QTest::addColumn<int>("createCode");
    QTest::addColumn<bool>("sessionValid");
    QTest::addColumn<bool>("backuping");
    QTest::addColumn<QString>("shown");
    // -1 means the window stays open; any other value is the form id it must close with.
    QTest::addColumn<int>("formId");
    QTest::newRow("service fails") << 1301 << true << false << "error:1301" << -1;
    // An invalid session shows no alert and closes the window with form id 5.
    QTest::newRow("session gone") << 0 << false << false << "" << 5;
    QTest::newRow("backup running") << 0 << true << true << "error:8005" << -1;
  }
  void toFolderRefusals() {
    QFETCH(int, createCode);
    QFETCH(bool, sessionValid);
    QFETCH(bool, backuping);
    QFETCH(QString, shown);
    QFETCH(int, formId);
    Step<ORBToFolderInputWindowController> s;
    s.host.fakeService.createCode = createCode;
    s.host.sessionValid = sessionValid;
    s.host.backuping = backuping;
    s.window->showSelf();
    s.settle();
    QTest::mouseClick(child<QPushButton>(s.window, "btnNext"), Qt::LeftButton);
    s.settle();
    std::vector<std::string> expected;
    if (!shown.isEmpty()) expected.push_back(shown.toStdString());
    QCOMPARE(s.host.fakeAlerts.shown, expected);
    // In every row the destination id stays empty on disk.
    QCOMPARE(reload().getToFolderId(), std::string());
    if (formId < 0) {
      QVERIFY(s.window->isVisible());
      // After a refusal the processing label is gone and the window can be used again.
      QVERIFY(!processingShown(s.window, QStringLiteral("処理中")));
    } else {
      QVERIFY(s.closing.closed);
      QCOMPARE(s.closing.formId, formId);
    }
  }

  void skipEndsTheSetupWithoutBackup() {
    Step<ORBToFolderInputWindowController> s;
    // A previous id and folder are stored so the test can see Skip clear them.
    s.records.backup.setToFolderId("old");
    addFolder(s.records.backup, "/home/tester/a");
    s.window->showSelf();
    s.settle();
    QTest::mouseClick(child<QPushButton>(s.window, "btnSkip"), Qt::LeftButton);
    s.settle();
    QVERIFY(s.closing.closed);
    QCOMPARE(s.closing.formId, 6);
    QVERIFY(s.closing.closeParent);
    const BackupSettings saved = reload();
    QCOMPARE(saved.getToFolderId(), std::string());
    QCOMPARE(saved.getBackupFolderDataCount(), 0);
    QVERIFY(!saved.getAutoBackupFlg());
    QCOMPARE(saved.getBackupTiming(), '1');
    // The expected day, hour and minute come from the fake clock turned to local time the same
    // way, so the check holds in any time zone.
    std::time_t now = s.host.fakeClock.now();
    std::tm local{};
    localtime_r(&now, &local);
    QCOMPARE(saved.getBackupTimingDay(), local.tm_mday);
    QCOMPARE(saved.getBackupTimingHour(), local.tm_hour);
    QCOMPARE(saved.getBackupTimingMin(), local.tm_min);
  }

  // ---- step 2 ----

  void fromFolderChoices_data() {
    QTest::addColumn<bool>("setUp");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("label");
    // The first chooser answer; a refused second choice leaves the label showing it.
    const QString previous = QStringLiteral("/home/tester/Documents");
    QTest::newRow("own folder") << false << "/home/tester/写真" << true << ""
                                << "/home/tester/写真";
    // A warning that asks for confirmation is recorded as "confirm-warning:" and its message text;
    // answering no keeps the previous folder.
    QTest::newRow("/home, answered no")
        << false << "/home" << false
        << "confirm-warning:" + QString::fromUtf8(Error::getErrorMessage(8016)) << previous;
    // Answering yes to the same kind of warning takes the new folder.
    QTest::newRow("another user's, answered yes")
        << false << "/home/other" << true
        << "confirm-warning:" + QString::fromUtf8(Error::getErrorMessage(8016)) << "/home/other";
    QTest::newRow("programs, answered no")
        << false << "/opt/app" << false
        << "confirm-warning:" + QString::fromUtf8(Error::getErrorMessage(8015)) << previous;
    // Refused with an error alert and no question, so the label keeps the previous folder.
    QTest::newRow("system") << false << "/usr/bin" << true << "error:8027" << previous;
    QTest::newRow("hidden name") << false << "/home/tester/.config" << true << "error:8027"
                                 << previous;
    // 13 characters of prefix plus 1100 gives a path 1113 characters long.
    QTest::newRow("too long") << false << "/home/tester/" + QString(1100, QLatin1Char('a')) << true
                              << "error:9011" << previous;
    // These rows add "/home/tester/Data" first; a folder under it gives 8020 and the same folder
    // 8021.
    QTest::newRow("nested") << true << "/home/tester/Data/sub" << true << "error:8020" << previous;
    QTest::newRow("same") << true << "/home/tester/Data" << true << "error:8021" << previous;
  }
  void fromFolderChoices() {
    QFETCH(bool, setUp);
    QFETCH(QString, path);
    QFETCH(bool, answer);
    QFETCH(QString, shown);
    QFETCH(QString, label);
    Step<ORBFromFolderInputWindowController> s(setUp);
    if (setUp) addFolder(s.records.backup, "/home/tester/Data");
    s.window->showSelf();
    auto* next = child<QPushButton>(s.window, "btnNext");
    // Next is disabled until a folder has been chosen.
    QVERIFY(!next->isEnabled());
    // Used in order: the first click takes Documents, the second the row's path.
    s.host.fakeChooser.answers = {std::string("/home/tester/Documents"), path.toStdString()};
    s.host.fakeAlerts.answers = {answer};
    QTest::mouseClick(child<QPushButton>(s.window, "btnSelectFolder"), Qt::LeftButton);
    QVERIFY(next->isEnabled());
    QTest::mouseClick(child<QPushButton>(s.window, "btnSelectFolder"), Qt::LeftButton);
    // The chooser was opened with this window as its parent.
    QCOMPARE(s.host.fakeChooser.lastParent.data(), static_cast<QWidget*>(s.window.data()));
    std::vector<std::string> expected;
    if (!shown.isEmpty()) expected.push_back(shown.toStdString());
    QCOMPARE(s.host.fakeAlerts.shown, expected);
    QCOMPARE(child<QLabel>(s.window, "lblFromFolder")->text(), label);
    // Next stays enabled after a refusal, because the earlier choice is kept.
    QVERIFY(next->isEnabled());
  }

  void fromFolderNextAndBack() {
    // First run: Next adds the folder once and opens step 3; Back there shows step 2 again.
    Step<ORBFromFolderInputWindowController> s;
    // The folder chosen next is already in the list, so Next must not add it a second time.
    addFolder(s.records.backup, "/home/tester/Music");
    s.window->showSelf();
    s.host.fakeChooser.answers = {std::string("/home/tester/Music")};
    QTest::mouseClick(child<QPushButton>(s.window, "btnSelectFolder"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(s.window, "btnNext"), Qt::LeftButton);
    s.settle();
    QCOMPARE(s.records.backup.getBackupFolderDataCount(), 1);  // already in the list
    auto* timing =
        openWindow<ORBBackupTimingInputWindowController>("ORBBackupTimingInputWindowController");
    QVERIFY(timing);
    // Back in step 3 shows step 2 again without closing it.
    QTest::mouseClick(child<QPushButton>(timing, "btnBack"), Qt::LeftButton);
    s.settle();
    QVERIFY(s.window->isVisible());
    QVERIFY(!s.closing.closed);

    s.host.fakeChooser.answers = {std::string("/home/tester/Photos")};
    QTest::mouseClick(child<QPushButton>(s.window, "btnSelectFolder"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(s.window, "btnNext"), Qt::LeftButton);
    s.settle();
    const BackupSettings saved = reload();
    QCOMPARE(saved.getBackupFolderDataCount(), 2);
    QCOMPARE(saved.getBackupFolderData(1)->getFolderPath(), std::string("/home/tester/Photos"));
    // Only the length of the add date is checked.
    QCOMPARE(saved.getBackupFolderData(1)->getAddDate().size(), std::size_t(14));

    // Back on the first run: closes alone, without a form id.
    Step<ORBFromFolderInputWindowController> first;
    first.window->showSelf();
    QTest::mouseClick(child<QPushButton>(first.window, "btnBack"), Qt::LeftButton);
    first.settle();
    QVERIFY(first.closing.closed);
    // Form id 0 and no close-parent: only this window closes.
    QCOMPARE(first.closing.formId, 0);
    QVERIFY(!first.closing.closeParent);
    // Setup completed: Back and Next close with form id 1 and close-parent.
    for (const char* button : {"btnBack", "btnNext"}) {
      // A new Step each time round, destroyed at the end of each iteration.
      Step<ORBFromFolderInputWindowController> later(true);
      later.window->showSelf();
      later.host.fakeChooser.answers = {std::string("/home/tester/Video")};
      QTest::mouseClick(child<QPushButton>(later.window, "btnSelectFolder"), Qt::LeftButton);
      QTest::mouseClick(child<QPushButton>(later.window, button), Qt::LeftButton);
      later.settle();
      QVERIFY(later.closing.closed);
      QCOMPARE(later.closing.formId, 1);
      QVERIFY(later.closing.closeParent);
    }
  }

  // ---- step 3 ----

  void timingCompleteRules() {
    Step<ORBBackupTimingInputWindowController> s;
    s.window->showSelf();
    auto* complete = child<QPushButton>(s.window, "btnComplete");
    std::time_t now = s.host.fakeClock.now();
    std::tm local{};
    localtime_r(&now, &local);
    // With no saved timing, the day radio is chosen and the combo boxes start at the fake clock's
    // local day, hour and minute.
    QVERIFY(child<QRadioButton>(s.window, "rdoBackupTimingFlgDay")->isChecked());
    QCOMPARE(child<QComboBox>(s.window, "cmbBackupTimingDay")->currentText().toInt(),
             local.tm_mday);
    QCOMPARE(child<QComboBox>(s.window, "cmbBackupTimingHour")->currentText().toInt(),
             local.tm_hour);
    QCOMPARE(child<QComboBox>(s.window, "cmbBackupTimingMin")->currentText().toInt(), local.tm_min);
    QVERIFY(complete->isEnabled());
    clickIndicator(child<QRadioButton>(s.window, "rdoBackupTimingFlgWeek"));
    QVERIFY(!complete->isEnabled());  // weekly without a weekday
    auto* friday = child<QCheckBox>(s.window, "chkBackupTimingWeekFriday");
    clickIndicator(friday);
    QVERIFY(complete->isEnabled());
    // Unchecking the only weekday disables Complete again.
    clickIndicator(friday);
    QVERIFY(!complete->isEnabled());
    // Leaving weekly makes the missing weekday no longer matter.
    clickIndicator(child<QRadioButton>(s.window, "rdoBackupTimingFlgDay"));
    QVERIFY(complete->isEnabled());
  }

  void timingCompleteStoresAndCloses_data() {
    QTest::addColumn<bool>("setUp");
    QTest::addColumn<bool>("backuping");
    // Form id 6 on a first run and 1 once setup is done; when a backup is running the alert is
    // shown and the window still closes with 1.
    QTest::addColumn<int>("formId");
    QTest::addColumn<QString>("shown");
    QTest::newRow("first run") << false << false << 6 << "";
    QTest::newRow("setup completed") << true << false << 1 << "";
    QTest::newRow("backup running") << true << true << 1 << "error:8005";
  }
  void timingCompleteStoresAndCloses() {
    QFETCH(bool, setUp);
    QFETCH(bool, backuping);
    QFETCH(int, formId);
    QFETCH(QString, shown);
    Step<ORBBackupTimingInputWindowController> s(setUp);
    // Switched off first, so the test can see whether Complete turns it on.
    s.records.backup.setAutoBackupFlg(false);
    s.host.backuping = backuping;
    s.window->showSelf();
    if (setUp) {  // the saved timing, the day below 1 read as 1
      QVERIFY(child<QRadioButton>(s.window, "rdoBackupTimingFlgWeek")->isChecked());
      QVERIFY(child<QCheckBox>(s.window, "chkBackupTimingWeekTuesday")->isChecked());
      QCOMPARE(child<QComboBox>(s.window, "cmbBackupTimingDay")->currentText(), "1");
      QCOMPARE(child<QComboBox>(s.window, "cmbBackupTimingMin")->currentText(), "45");
    }
    clickIndicator(child<QRadioButton>(s.window, "rdoBackupTimingFlgWeek"));
    clickIndicator(child<QCheckBox>(s.window, "chkBackupTimingWeekSunday"));
    // Index 22 is saved as hour 22, as checked below.
    child<QComboBox>(s.window, "cmbBackupTimingHour")->setCurrentIndex(22);
    QTest::mouseClick(child<QPushButton>(s.window, "btnComplete"), Qt::LeftButton);
    s.settle();
    std::vector<std::string> expected;
    if (!shown.isEmpty()) expected.push_back(shown.toStdString());
    QCOMPARE(s.host.fakeAlerts.shown, expected);
    QVERIFY(s.closing.closed);
    QCOMPARE(s.closing.formId, formId);
    QVERIFY(s.closing.closeParent);
    const BackupSettings saved = reload();
    // While a backup runs, the window closes but writes no timing, so the value read back stays
    // '\0'.
    if (backuping) {
      QCOMPARE(saved.getBackupTiming(), '\0');  // nothing written
      return;
    }
    QCOMPARE(saved.getBackupTiming(), '2');
    QVERIFY(saved.getBackupTimingWeekSun());
    QCOMPARE(saved.getBackupTimingHour(), 22);
    QCOMPARE(saved.getAutoBackupFlg(), !setUp);  // switched on by the first run only
    // Complete also writes the next-schedule file under the account's folder.
    QVERIFY(std::filesystem::exists(QDir::currentPath().toStdString() +
                                    "/acct-1/ORBAutobackupNextSchedule.dat"));
  }

  // ---- the three steps together ----

  void firstRunPassesSixUpToStepOne() {
    Step<ORBToFolderInputWindowController> s;
    s.window->showSelf();
    s.settle();
    QTest::mouseClick(child<QPushButton>(s.window, "btnNext"), Qt::LeftButton);
    s.settle();
    auto* from =
        openWindow<ORBFromFolderInputWindowController>("ORBFromFolderInputWindowController");
    QVERIFY(from);
    s.host.fakeChooser.answers = {std::string("/home/tester/Documents")};
    QTest::mouseClick(child<QPushButton>(from, "btnSelectFolder"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(from, "btnNext"), Qt::LeftButton);
    s.settle();
    auto* timing =
        openWindow<ORBBackupTimingInputWindowController>("ORBBackupTimingInputWindowController");
    QVERIFY(timing);
    QTest::mouseClick(child<QPushButton>(timing, "btnComplete"), Qt::LeftButton);
    s.settle();
    // More event rounds after settle, so events queued during the last round are also delivered
    // before the closing is checked.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(s.closing.closed);
    QCOMPARE(s.closing.formId, 6);
    const BackupSettings saved = reload();
    // After all three steps the saved settings count as a finished setup, with auto backup on, the
    // created folder's id and the one chosen folder.
    QVERIFY(saved.checkInitializeCompleted());
    QVERIFY(saved.getAutoBackupFlg());
    QCOMPARE(saved.getToFolderId(), std::string("dest-1"));
    QCOMPARE(saved.getBackupFolderDataCount(), 1);
  }

  void tabOrders() {
    Step<ORBBackupTimingInputWindowController> s;
    s.window->showSelf();
    clickIndicator(child<QRadioButton>(s.window, "rdoBackupTimingFlgWeek"));
    clickIndicator(child<QCheckBox>(s.window, "chkBackupTimingWeekMonday"));
    // The order starts at the weekly radio; with Monday checked, the seven weekday boxes follow in
    // calendar order, then the hour box.
    const QStringList order = tabOrder(child<QWidget>(s.window, "rdoBackupTimingFlgWeek"));
    QCOMPARE(order.mid(0, 9),
             (QStringList{"rdoBackupTimingFlgWeek", "chkBackupTimingWeekMonday",
                          "chkBackupTimingWeekTuesday", "chkBackupTimingWeekWednesday",
                          "chkBackupTimingWeekThursday", "chkBackupTimingWeekFriday",
                          "chkBackupTimingWeekSaturday", "chkBackupTimingWeekSunday",
                          "cmbBackupTimingHour"}));
    // Complete comes right after Back in the tab order.
    QCOMPARE(order.indexOf("btnComplete"), order.indexOf("btnBack") + 1);
  }
};

QTEST_MAIN(SetupStepsTest)
#include "SetupStepsTest.moc"
