/*
 * Drives the login window through a fake app host. Each test builds a Fixture, types into the id
 * and password fields, then clicks Next or presses Enter. It then runs the host's queued jobs with
 * finishJobs before checking alerts, the Closing record and a freshly loaded LoginSettings.
 * Sign-in runs as a host job, so the processing screen stays up and Next stays disabled until the
 * queue is drained. The window is held through a QPointer, so a window that deletes itself leaves
 * a null pointer instead of a dangling one.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "foundation/Error.h"
#include "ui/ORBConnectionSettingsWindowController.h"
#include "ui/ORBLoginWindowController.h"
#include "ui/WindowTestSupport.h"

using namespace ui_test;

class LoginWindowTest : public QObject {
  Q_OBJECT

 private:
  // Members are built in declaration order: the host first, then the records bound to it. The
  // constructor can therefore hand the records to the new window and start watching its close
  // before any test step runs.
  struct Fixture {
    FakeAppHost host;
    Records records{host};
    Closing closing;
    // A QPointer lets tests ask whether the window still exists after it closes itself, without
    // touching freed memory.
    QPointer<ORBLoginWindowController> window;

    Fixture() {
      window = new ORBLoginWindowController(host);
      records.handTo(*window);
      closing.watch(*window);
    }
    // Deleting a null pointer does nothing, so a window that has already destroyed itself is not
    // deleted a second time.
    ~Fixture() { delete window.data(); }
    // Widgets are found by object name, so these names must match the ones the login window gives
    // its fields and button.
    QLineEdit* id() { return child<QLineEdit>(window, "txtLoginId"); }
    QLineEdit* pass() { return child<QLineEdit>(window, "txtLoginPass"); }
    QPushButton* next() { return child<QPushButton>(window, "btnNext"); }
  };

 private slots:
  // A formId of -1 marks a refused sign-in; shown then holds the one alert expected. Otherwise
  // shown is empty and formId is the id the window must close with. The refused rows use a wrong
  // password and a non-ASCII login id.
  void signInByHand_data() {
    QTest::addColumn<QString>("loginId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<int>("formId");
    QTest::addColumn<QString>("shown");
    QTest::newRow("button") << "demo"
                            << "pw" << false << 6 << "";
    QTest::newRow("enter in the password field") << "demo"
                                                 << "pw" << true << 6 << "";
    QTest::newRow("refused") << "demo"
                             << "wrong" << false << -1 << "error:8002";
    QTest::newRow("japanese id refused") << "山田"
                                         << "pw" << true << -1 << "error:8002";
  }
  void signInByHand() {
    QFETCH(QString, loginId);
    QFETCH(QString, password);
    QFETCH(bool, byEnter);
    QFETCH(int, formId);
    QFETCH(QString, shown);
    Fixture f;
    f.window->showSelf();
    // Next starts disabled and, as the following check shows, stays disabled until both fields
    // hold text.
    QVERIFY(!f.next()->isEnabled());
    typeText(f.id(), loginId);
    QVERIFY(!f.next()->isEnabled());  // both fields are needed
    typeText(f.pass(), password);
    QVERIFY(f.next()->isEnabled());
    // Both paths must start the same sign-in job; the Enter row presses Return in the password
    // field instead of clicking the button.
    if (byEnter)
      QTest::keyClick(f.pass(), Qt::Key_Return);
    else
      QTest::mouseClick(f.next(), Qt::LeftButton);
    QVERIFY(processingShown(f.window, QStringLiteral("ログイン中")));
    QVERIFY(!f.next()->isEnabled());  // nothing below the processing screen takes input
    // The sign-in must be the single queued job, and the processing screen must come down once it
    // has run.
    QCOMPARE(f.host.finishJobs(), 1);
    QVERIFY(!processingShown(f.window, QStringLiteral("ログイン中")));
    // Processing posted events lets whatever the finished job queued, such as an alert or the
    // close, take effect before the checks below.
    QCoreApplication::processEvents();
    // On refusal the window stays open with both fields as typed. A fresh LoginSettings loads with
    // 0 and an empty username, showing that no credentials were written.
    if (formId < 0) {
      QCOMPARE(f.host.fakeAlerts.shown, std::vector<std::string>{shown.toStdString()});
      QVERIFY(f.window && f.window->isVisible());
      QCOMPARE(f.id()->text(), loginId);
      QCOMPARE(f.pass()->text(), password);
      LoginSettings saved;
      QCOMPARE(saved.load(), 0);
      QCOMPARE(saved.getUsername(), std::string());
      return;
    }
    // On success the window closes with the row's formId and closeParent set, the fake session id
    // lands in records.login, and the typed id and password are persisted.
    QVERIFY(f.host.fakeAlerts.shown.empty());
    QVERIFY(f.closing.closed);
    QCOMPARE(f.closing.formId, formId);
    QVERIFY(f.closing.closeParent);
    QCOMPARE(f.records.login.getSessionId(), std::optional<std::string>("session-1"));
    LoginSettings saved;
    QCOMPARE(saved.load(), 0);
    QCOMPARE(saved.getUsername(), loginId.toStdString());
    QCOMPARE(saved.getPassword(), password.toStdString());
  }

  // The saved password is either accepted by the fake service (pw) or refused (old).
  void automaticLoginWithSavedCredentials_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("accepted") << "pw" << true;
    QTest::newRow("refused now") << "old" << false;
  }
  // Credentials are put into records.loginSettings before the window is shown, so showSelf fills
  // the id field and starts signing in with no click.
  void automaticLoginWithSavedCredentials() {
    QFETCH(QString, password);
    QFETCH(bool, signedIn);
    Fixture f;
    f.records.loginSettings.setUsername("demo");
    f.records.loginSettings.setPassword(password.toStdString());
    f.window->showSelf();
    QCOMPARE(f.id()->text(), QStringLiteral("demo"));
    QVERIFY(processingShown(f.window, QStringLiteral("ログイン中")));
    f.host.finishJobs();
    QCoreApplication::processEvents();
    QCOMPARE(f.closing.closed, signedIn);
    // A refused automatic login leaves the window open with the saved id and password in the
    // fields, so the user can correct them.
    if (!signedIn) {
      QCOMPARE(f.host.fakeAlerts.shown, std::vector<std::string>{"error:8002"});
      QVERIFY(f.window->isVisible());
      QCOMPARE(f.id()->text(), QStringLiteral("demo"));
      QCOMPARE(f.pass()->text(), password);
    }
    // Shown again (after a child closed) it does not sign in by itself a second time.
    if (f.window) {
      f.window->showSelf();
      QCOMPARE(f.host.pendingJobs(), std::size_t(0));
    }
  }

  // A registration value of '0' from the fake service leads to three outcomes. An info alert
  // carries message 8003, the provisional-login page opens, and one exit is requested, with no
  // credentials saved.
  void provisionalAccountShowsInfoOpensPageAndExits() {
    Fixture f;
    f.host.fakeService.registration = '0';
    f.window->showSelf();
    typeText(f.id(), QStringLiteral("demo"));
    typeText(f.pass(), QStringLiteral("pw"));
    QTest::mouseClick(f.next(), Qt::LeftButton);
    f.host.finishJobs();
    QCOMPARE(f.host.fakeAlerts.shown,
             std::vector<std::string>{std::string("info:") + Error::getErrorMessage(8003)});
    QCOMPARE(f.host.fakeWebPages.opened, std::vector<WebPage>{WebPage::ProvisionalLogin});
    QCOMPARE(f.host.exits, 1);
    LoginSettings saved;
    QCOMPARE(saved.load(), 0);
    QCOMPARE(saved.getUsername(), std::string());  // not saved for a provisional account
  }

  // The forgot and register links each open one web page, in click order. The connection-setup
  // link hides the login window and shows a connection settings window; its Cancel brings the
  // login window back without closing it.
  void linksOpenPagesAndConnectionSettings() {
    Fixture f;
    f.window->showSelf();
    QTest::mouseClick(child<QPushButton>(f.window, "lnkForgot"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(f.window, "lnkRegist"), Qt::LeftButton);
    QCOMPARE(f.host.fakeWebPages.opened,
             (std::vector<WebPage>{WebPage::PasswordHelp, WebPage::SignUp}));
    QTest::mouseClick(child<QPushButton>(f.window, "lnkConnectionSetup"), Qt::LeftButton);
    QVERIFY(!f.window->isVisible());
    QPointer<ORBConnectionSettingsWindowController> settings;
    // The settings window is created by the login window itself, so it is found among the
    // top-level widgets by type.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = qobject_cast<ORBConnectionSettingsWindowController*>(w)) settings = c;
    QVERIFY(settings && settings->isVisible());
    QTest::mouseClick(child<QPushButton>(settings, "btnCancel"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(f.window->isVisible());
    QVERIFY(!f.closing.closed);
  }

  // Closing during a pending sign-in closes with form id 0. The job still runs afterwards, but its
  // result must neither replace the session id set beforehand nor be saved to LoginSettings.
  void closingWhileSigningInCancelsTheJob() {
    Fixture f;
    f.records.login.setSessionId("before");
    f.window->showSelf();
    typeText(f.id(), QStringLiteral("demo"));
    typeText(f.pass(), QStringLiteral("pw"));
    QTest::mouseClick(f.next(), Qt::LeftButton);
    f.window->close();
    QVERIFY(f.closing.closed);
    QCOMPARE(f.closing.formId, 0);
    f.host.finishJobs();  // the worker still runs; its result is dropped
    // Delivering DeferredDelete events lets the closed window be destroyed, after which the
    // QPointer must be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!f.window);
    QCOMPARE(f.records.login.getSessionId(), std::optional<std::string>("before"));
    LoginSettings saved;
    QCOMPARE(saved.load(), 0);
    QCOMPARE(saved.getUsername(), std::string());
  }

  // Both fields are filled first so Next is enabled, since Qt leaves disabled widgets out of the
  // tab chain.
  void tabOrderFollowsTheForm() {
    Fixture f;
    f.window->showSelf();
    typeText(f.id(), QStringLiteral("a"));
    typeText(f.pass(), QStringLiteral("b"));
    QCOMPARE(tabOrder(f.id()), (QStringList{"txtLoginId", "txtLoginPass", "btnNext", "lnkForgot",
                                            "lnkRegist", "lnkConnectionSetup"}));
  }
};

// QTEST_MAIN creates the application object and runs every private slot as a test; the moc include
// supplies the Q_OBJECT code for a class declared in this .cpp file.
QTEST_MAIN(LoginWindowTest)
#include "LoginWindowTest.moc"
