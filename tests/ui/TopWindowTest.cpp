/*
 * Drives the top window through a fixture that builds it on a fake host, hands it the shared
 * records, watches its closing report and shows it. The tests check the login label, which buttons
 * exist, and the Tab order. They check where a child window's closing id leads: the top window
 * shown again, one of four windows opened, or the top window closed with id 5. They also cover
 * logout confirmation, which drops are accepted, and that every entry in the window table builds a
 * window. Before any test runs, the home and config directories point into a temporary directory.
 */
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include "ui/ORBConnectionSettingsWindowController.h"
#include "ui/ORBTopWindowController.h"
#include "ui/WindowTestSupport.h"

using namespace ui_test;

namespace {

// Each test builds its own fixture, so no window or record carries over between tests.
struct Fixture {
  FakeAppHost host;
  Records records{host};
  Closing closing;
  // A QPointer becomes null if the window is deleted, which lets the checks below test for that
  // instead of touching a dangling pointer.
  QPointer<ORBTopWindowController> window;

  Fixture() {
    // The records and the closing watcher are attached before showSelf, so the window has its
    // login data when it first appears.
    window = new ORBTopWindowController(host);
    records.handTo(*window);
    closing.watch(*window);
    window->showSelf();
  }
  // Deletes every window controller still top-level, including child windows the test opened, so
  // the next test starts with none.
  ~Fixture() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = qobject_cast<ORBWindowController*>(w)) delete c;
  }
  // Clicks the button, then scans top-level widgets for a visible connection settings window;
  // returns null when none is shown, which the callers treat as failure.
  ORBConnectionSettingsWindowController* openConnectionSettings() {
    QTest::mouseClick(child<QPushButton>(window, "btnConnectionSettings"), Qt::LeftButton);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = qobject_cast<ORBConnectionSettingsWindowController*>(w); c && c->isVisible())
        return c;
    return nullptr;
  }
};

}  // namespace

class TopWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The start-at-login switch looks at the autostart entry there.
    QVERIFY(home_.isValid());
    // The temporary directory lives as long as the test object, so these variables stay valid for
    // every test.
    qputenv("HOME", home_.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/.config").toLocal8Bit());
  }

  void showsTheLoginIdAndOnlyTheWindowsThatExist() {
    Fixture f;
    QCOMPARE(child<QLabel>(f.window, "lblLoginId")->text(), QStringLiteral("ログインID：demo"));
    QStringList buttons;
    // Only controls whose object name starts with "btn" are collected, and the comparison is
    // order-sensitive, so the order of the child buttons matters too.
    for (auto* b : f.window->findChildren<QPushButton*>())
      if (b->objectName().startsWith("btn")) buttons << b->objectName();
    QCOMPARE(buttons, (QStringList{"btnBackupSettings", "btnBackupState", "btnRestoreSettings",
                                   "btnRestoreState", "btnNoticeSettings", "btnUploadSettings",
                                   "btnConnectionSettings", "btnAbout"}));
    f.host.finishJobs();  // the start-at-login switch has looked at the autostart entry
    // tabOrder follows the focus chain from the first button until it wraps, listing only enabled,
    // visible, Tab-focusable controls.
    QCOMPARE(tabOrder(child<QWidget>(f.window, "btnBackupSettings")),
             (QStringList{"btnBackupSettings", "btnBackupState", "btnRestoreSettings",
                          "btnRestoreState", "btnNoticeSettings", "btnUploadSettings",
                          "btnConnectionSettings", "btnAbout", "chkStartAtLogin", "lnkLogout"}));
  }

  // topFormId -1 means the top window is not expected to report closing; any positive value is the
  // id it must report.
  void childClosingRoutes_data() {
    QTest::addColumn<int>("formId");
    QTest::addColumn<bool>("topShown");
    QTest::addColumn<int>("topFormId");
    QTest::newRow("6 shows the top window") << 6 << true << -1;
    QTest::newRow("no id shows the top window") << 0 << true << -1;
    QTest::newRow("5 closes it with 5") << 5 << false << 5;
  }
  void childClosingRoutes() {
    QFETCH(int, formId);
    QFETCH(bool, topShown);
    QFETCH(int, topFormId);
    Fixture f;
    auto* child = f.openConnectionSettings();
    QVERIFY(child);
    QVERIFY(!f.window->isVisible());
    // The child closes itself with the row's id and false as its second argument.
    QMetaObject::invokeMethod(child, [child, formId] { child->closeSelf(formId, false); });
    // Two passes of the event loop let the reactions to the child's close run before visibility is
    // checked.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The null guard covers the case where the top window has already been deleted.
    QCOMPARE(f.window && f.window->isVisible(), topShown);
    if (topFormId > 0) {
      // When the top window is expected to close, one more pass is needed before its closing
      // report is read.
      QCoreApplication::processEvents();
      QVERIFY(f.closing.closed);
      QCOMPARE(f.closing.formId, topFormId);
    }
  }

  // Ids 1 to 4 must each open the window class named in the row, compared by its exact class name.
  void childClosingWithAnIdOpensThatWindow_data() {
    QTest::addColumn<int>("formId");
    QTest::addColumn<QString>("opened");
    QTest::newRow("1: backup settings") << 1 << "ORBBackupSettingsWindowController";
    QTest::newRow("2: backup state") << 2 << "ORBBackupStateWindowController";
    QTest::newRow("3: restore settings") << 3 << "ORBRestoreSettingsWindowController";
    QTest::newRow("4: restore state") << 4 << "ORBRestoreStateWindowController";
  }
  void childClosingWithAnIdOpensThatWindow() {
    QFETCH(int, formId);
    QFETCH(QString, opened);
    Fixture f;
    auto* child = f.openConnectionSettings();
    QVERIFY(child);
    QMetaObject::invokeMethod(child, [child, formId] { child->closeSelf(formId, false); });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The top window stays hidden and reports no closing of its own.
    QVERIFY(!f.window->isVisible());
    QVERIFY(!f.closing.closed);
    int shown = 0;
    // Exactly one visible window of the named class must exist, so a window opened twice also
    // fails.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && opened == w->metaObject()->className()) ++shown;
    QCOMPARE(shown, 1);
  }

  void logout_data() {
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("confirmed") << true;
    QTest::newRow("declined") << false;
  }
  void logout() {
    QFETCH(bool, confirmed);
    Fixture f;
    // The fake host's answer to the logout question decides the row.
    f.host.logoutConfirmed = confirmed;
    QTest::mouseClick(child<QPushButton>(f.window, "lnkLogout"), Qt::LeftButton);
    // Only a confirmed logout shows the processing label, and it does so before the job runs.
    QCOMPARE(processingShown(f.window, QStringLiteral("ログアウト中")), confirmed);
    // The logout runs as a host job, so it happens only after finishJobs; the event pass then
    // delivers the close report.
    f.host.finishJobs();
    QCoreApplication::processEvents();
    QCOMPARE(f.host.logoutsRun, confirmed ? 1 : 0);
    QCOMPARE(f.closing.closed, confirmed);
    // A confirmed logout closes with 5, the same id as the child route in childClosingRoutes.
    if (confirmed) QCOMPARE(f.closing.formId, 5);
  }

  // Local files and folders dropped on the window go to the upload; anything else is refused.
  void dropsOfLocalFilesGoToTheUpload_data() {
    QTest::addColumn<QByteArray>("uriList");
    QTest::addColumn<QStringList>("expected");
    // The second entry is percent-encoded; it must arrive as the decoded local folder name given
    // in the expected list.
    QTest::newRow("files and a folder")
        << QByteArray("file:///tmp/a.txt\r\nfile:///tmp/%E5%86%99%E7%9C%9F\r\n")
        << QStringList{"/tmp/a.txt", "/tmp/写真"};
    // One non-file address refuses the whole drop, including the local file listed before it.
    QTest::newRow("a web address among them")
        << QByteArray("file:///tmp/a.txt\r\nhttps://example.test/b\r\n") << QStringList{};
  }
  void dropsOfLocalFilesGoToTheUpload() {
    QFETCH(QByteArray, uriList);
    QFETCH(QStringList, expected);
    Fixture f;
    QVERIFY(f.window->acceptDrops());
    QMimeData mime;
    mime.setData("text/uri-list", uriList);
    // The drag is accepted on entry exactly when the row expects paths.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.window, &enter);
    QCOMPARE(enter.isAccepted(), !expected.isEmpty());
    // The drop is sent even after a refused entry, to prove the drop itself passes nothing on.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.window, &drop);
    if (expected.isEmpty()) {
      QVERIFY(f.host.openedFiles.empty());
      return;
    }
    // All paths of one drop arrive in a single open-files call, in the order of the list.
    QCOMPARE(f.host.openedFiles.size(), std::size_t{1});
    QStringList got;
    for (const std::string& p : f.host.openedFiles.front()) got << QString::fromStdString(p);
    QCOMPARE(got, expected);
  }

  // Every entry must build a non-null window on the host and carry a form id from 0 to 4;
  // unique_ptr deletes each window right away.
  void everyEntryMakesItsWindow() {
    FakeAppHost host;
    for (const auto& entry : ORBTopWindowController::entries()) {
      std::unique_ptr<ORBWindowController> window(entry.make(host));
      QVERIFY(window);
      QVERIFY(entry.formId >= 0 && entry.formId <= 4);
    }
  }

 private:
  QTemporaryDir home_;
};

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because the
// Q_OBJECT class is defined in this file.
QTEST_MAIN(TopWindowTest)
#include "TopWindowTest.moc"
