// The application controller over fakes: routing, closing reports, login and logout, quit.
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include "AppTestSupport.h"
#include "app/AppIcons.h"
#include "app/StatusPresence.h"
#include "app/StatusWindow.h"
#include "foundation/Error.h"
#include "runs/AccountState.h"

namespace {

// Wraps the program's own error-message lookup, so expected texts come from the same source as the
// code under test.
std::string message(int code) { return Error::getErrorMessage(code); }

const char* name(WindowKind kind) {
  // Indexed by the enum value, so the names must stay in WindowKind's order for the printed kinds
  // to match.
  static const char* names[] = {"login", "to-folder", "from-folder", "timing",
                                "top",   "connect",   "upload"};
  return names[static_cast<int>(kind)];
}

QString kinds(const std::vector<WindowKind>& list) {
  // Joins the open window names with commas; an empty list gives an empty string, which the data
  // rows use for no window.
  QStringList out;
  for (WindowKind k : list) out << QString::fromLatin1(name(k));
  return out.join(QLatin1Char(','));
}

}  // namespace

class ORBAppDelegateTest : public QObject {
  Q_OBJECT

 private slots:
  void startUpOpensTheLoginWindowAtTheCentre();
  void startLocationWithoutAScreen();
  void routingClosesEveryOtherWindowAndOpensTheNamedOne_data();
  void routingClosesEveryOtherWindowAndOpensTheNamedOne();
  void anOpenWindowIsOnlyBroughtToTheFront();
  void closingReports_data();
  void closingReports();
  void loginWithCompletedSetupOpensNoWindowAndStartsTheTimers();
  void loginWithoutSetupOpensTheFirstStep();
  void firstSetupCompletedWritesTheAutostartEntry_data();
  void firstSetupCompletedWritesTheAutostartEntry();
  void quitAsksInOrderAndStopsAtNo_data();
  void quitAsksInOrderAndStopsAtNo();
  void logoutAsksInOrder_data();
  void logoutAsksInOrder();
  void logoutClearsTheSessionAndTheSavedSignIn();
  void routingWhileALogoutConfirmationIsOpenDoesNotCrash();
  void statusMenuHasFiveCommandsInOrder();
  void statusWindowAppearsWhenNoOtherWindowIsShown();
  void iconsFollowTheWork();
  void bothIconStatesComeInEveryTraySize();
};

void ORBAppDelegateTest::startUpOpensTheLoginWindowAtTheCentre() {
  AppFixture f;
  QCOMPARE(f.app->execute(), 0);
  f.settle();
  QCOMPARE(kinds(f.openKinds()), QStringLiteral("login"));
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  // Centring uses a 680 by 420 frame: for a 1920 by 1080 screen, (1920-680)*0.5 = 620 and
  // (1080-420)*0.5 = 330.
  QCOMPARE(f.app->location(), QPoint(static_cast<int>((screen.width() - 680) * 0.5),
                                     static_cast<int>((screen.height() - 420) * 0.5)));
  // Start-up also fills the client record with the version and the screen width.
  QCOMPARE(f.client.getAppVersion(), std::string("1.0.5.0"));
  QCOMPARE(static_cast<int>(f.client.getResolutionWidth()), screen.width());
  QVERIFY(f.app->presence() && f.app->presence()->started());
}

void ORBAppDelegateTest::startLocationWithoutAScreen() {
  // Without a screen the same formula runs on a zero size, giving (-340, -210); for 1001 by 701
  // the halves 160.5 and 140.5 are cut to 160 and 140.
  QCOMPARE(ORBAppDelegate::startLocation(nullptr), QPoint(-340, -210));
  const QSize odd(1001, 701);
  QCOMPARE(ORBAppDelegate::startLocation(&odd), QPoint(160, 140));
}

void ORBAppDelegateTest::routingClosesEveryOtherWindowAndOpensTheNamedOne_data() {
  QTest::addColumn<int>("formId");
  QTest::addColumn<QString>("open");
  QTest::newRow("1 login") << 1 << "login";
  QTest::newRow("2 to-folder") << 2 << "to-folder";
  QTest::newRow("3 top") << 3 << "top";
  QTest::newRow("4 connect") << 4 << "connect";
  // Form ids 5, 6 and 10 name no window, so routing to them only closes whatever was open.
  QTest::newRow("5 none") << 5 << "";
  QTest::newRow("6 none") << 6 << "";
  QTest::newRow("7 upload") << 7 << "upload";
  QTest::newRow("8 from-folder") << 8 << "from-folder";
  QTest::newRow("9 timing") << 9 << "timing";
  QTest::newRow("10 none") << 10 << "";
}

void ORBAppDelegateTest::routingClosesEveryOtherWindowAndOpensTheNamedOne() {
  QFETCH(int, formId);
  QFETCH(QString, open);
  AppFixture f;
  QCOMPARE(f.app->execute(), 0);
  f.settle();
  QWidget notice;  // the notice window is not the routing's
  notice.show();
  // Starting from every window that can be opened checks that the routing closes any earlier one,
  // while the unrelated notice widget stays shown.
  for (int from : {1, 2, 3, 4, 7, 8, 9}) {
    f.app->openForm(from);
    f.settle();
    f.app->openForm(formId);
    f.settle();
    QCOMPARE(kinds(f.openKinds()), open);
    QVERIFY(notice.isVisible());
  }
  // Windows closed by the routing ask for nothing when they report their closing.
  QVERIFY(f.presenter->shown.empty());
  // No sign-in call was made either, so routing never reached the account service.
  QCOMPARE(f.account.logins, 0);
}

void ORBAppDelegateTest::anOpenWindowIsOnlyBroughtToTheFront() {
  AppFixture f;
  QCOMPARE(f.app->execute(), 0);
  f.settle();
  ORBWindowController* login = f.app->window(WindowKind::Login);
  f.app->openForm(1);
  f.settle();
  // Routing to the window already open keeps the same controller, and the factory count shows only
  // one was ever made.
  QCOMPARE(f.app->window(WindowKind::Login), login);
  QCOMPARE(f.windows.created[WindowKind::Login], 1);
}

void ORBAppDelegateTest::closingReports_data() {
  QTest::addColumn<int>("window");  // form id that opens it
  QTest::addColumn<int>("followUp");
  QTest::addColumn<bool>("signedIn");
  QTest::addColumn<bool>("savedSignIn");
  QTest::addColumn<QString>("open");
  // The three setup steps (to-folder, from-folder, timing) route their follow-up id the same way:
  // 6 to top, 10, 11 and 12 to the three steps, 0 to nothing.
  for (int step : {2, 8, 9}) {
    const QByteArray s = QByteArray::number(step);
    QTest::newRow(s + " closes with 6") << step << 6 << true << true << "top";
    QTest::newRow(s + " closes with 10") << step << 10 << true << true << "to-folder";
    QTest::newRow(s + " closes with 11") << step << 11 << true << true << "from-folder";
    QTest::newRow(s + " closes with 12") << step << 12 << true << true << "timing";
    QTest::newRow(s + " closes with 0") << step << 0 << true << true << "";
  }
  QTest::newRow("top 6") << 3 << 6 << true << true << "top";
  QTest::newRow("top 5") << 3 << 5 << true << true << "login";
  QTest::newRow("top 0 signed in") << 3 << 0 << true << true << "";
  // With the session check failing, closing the top window with 0 sends the user back to sign-in
  // instead of leaving nothing open.
  QTest::newRow("top 0 session gone") << 3 << 0 << false << true << "login";
  QTest::newRow("connect signed in") << 4 << 0 << true << true << "";
  QTest::newRow("connect gone, saved") << 4 << 0 << false << true << "login";
  // After a failed session check, the login window only opens again when a saved sign-in exists.
  QTest::newRow("connect gone, none saved") << 4 << 0 << false << false << "";
  QTest::newRow("login 0 gone, saved") << 1 << 0 << false << true << "login";
  QTest::newRow("login 0 gone, none saved") << 1 << 0 << false << false << "";
}

void ORBAppDelegateTest::closingReports() {
  QFETCH(int, window);
  QFETCH(int, followUp);
  QFETCH(bool, signedIn);
  QFETCH(bool, savedSignIn);
  QFETCH(QString, open);
  AppFixture f;
  QCOMPARE(f.app->execute(), 0);
  f.settle();
  f.signIn(true);
  if (!signedIn) f.account.sessionCode = 1301;  // the service no longer answers yes
  if (!savedSignIn) {
    f.app->loginSettings()->setUsername("");
    f.app->loginSettings()->setPassword("");
  }
  f.app->openForm(window);
  f.settle();
  ORBWindowController* w = nullptr;
  // Routing leaves a single window open, so the first kind that has one is the window the row
  // opened.
  for (int k = 0; k < kWindowKindCount && !w; ++k) w = f.app->window(static_cast<WindowKind>(k));
  QVERIFY(w);
  w->closeSelf(followUp, false);
  f.settle();
  QCOMPARE(kinds(f.openKinds()), open);
  if (open == QStringLiteral("login") && window != 1) {
    // Back to sign-in by hand: the saved sign-in is gone and the session too.
    QVERIFY(f.app->loginSettings()->getUsername().empty());
    QVERIFY(!f.app->loginData().getSessionId());
  }
}

void ORBAppDelegateTest::loginWithCompletedSetupOpensNoWindowAndStartsTheTimers() {
  AppFixture f;
  QCOMPARE(f.app->execute(), 0);
  f.settle();
  f.signIn(true);
  QVERIFY(f.openKinds().empty());
  QVERIFY(f.app->timersRunning());
  QCOMPARE(f.app->noticeFetches(), 1);
  QVERIFY(f.app->account() && f.app->account()->loaded());
  QVERIFY(f.presenter->shown.empty());
}

void ORBAppDelegateTest::loginWithoutSetupOpensTheFirstStep() {
  AppFixture f;
  QCOMPARE(f.app->execute(), 0);
  f.settle();
  f.signIn(false);
  QCOMPARE(kinds(f.openKinds()), QStringLiteral("to-folder"));
  QVERIFY(f.app->timersRunning());
}

void ORBAppDelegateTest::firstSetupCompletedWritesTheAutostartEntry_data() {
  QTest::addColumn<bool>("setupAtLogin");
  QTest::addColumn<bool>("setupAtClose");
  QTest::addColumn<bool>("written");
  QTest::newRow("first setup completes") << false << true << true;
  QTest::newRow("first setup left unfinished") << false << false << false;
  QTest::newRow("setup done before login") << true << true << false;
}

void ORBAppDelegateTest::firstSetupCompletedWritesTheAutostartEntry() {
  QFETCH(bool, setupAtLogin);
  QFETCH(bool, setupAtClose);
  QFETCH(bool, written);
  AppFixture f;
  QCOMPARE(f.app->execute(), 0);
  f.settle();
  f.signIn(setupAtLogin);
  // In the first row the backup timing is set only after login, so setup becomes complete during
  // this session rather than before it.
  if (setupAtClose && !setupAtLogin) f.app->account()->backupSettings()->setBackupTiming('1');
  f.app->openForm(9);
  f.settle();
  // Closing the timing step with 6 is the follow-up the data rows above show opening the top
  // window.
  f.app->window(WindowKind::BackupTimingInput)->closeSelf(6, false);
  f.settle();
  const QString entry = f.configHome() + QStringLiteral("/autostart/tessara.desktop");
  // The autostart entry is written only when setup completes for the first time here, and it
  // starts this binary with --autostart.
  QCOMPARE(QFile::exists(entry), written);
  if (!written) return;
  QFile file(entry);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QVERIFY(file.readAll().contains(QCoreApplication::applicationFilePath().toUtf8() +
                                  QByteArrayLiteral(" --autostart")));
}

void ORBAppDelegateTest::quitAsksInOrderAndStopsAtNo_data() {
  QTest::addColumn<bool>("uploading");
  QTest::addColumn<QStringList>("answers");
  QTest::addColumn<bool>("quits");
  QTest::newRow("nothing runs") << false << QStringList() << true;
  QTest::newRow("upload, yes") << true << QStringList{"はい"} << true;
  QTest::newRow("upload, no") << true << QStringList{"いいえ"} << false;
}

void ORBAppDelegateTest::quitAsksInOrderAndStopsAtNo() {
  QFETCH(bool, uploading);
  QFETCH(QStringList, answers);
  QFETCH(bool, quits);
  AppFixture f;
  QCOMPARE(f.app->execute(), 0);
  f.settle();
  f.app->setUploading(uploading);
  for (const QString& a : answers) f.presenter->script.push_back(a.toStdString());
  f.app->tsmExit_Click();
  // exit() only takes effect in a running loop: run one until the answers are in.
  QTimer stop;
  QObject::connect(&stop, &QTimer::timeout, [&] {
    // The test's own exit code 7 ends the loop only once no dialog is open and every scripted
    // answer is used; a program that quits ends it with 0 first.
    if (!f.presenter->open() && f.presenter->script.empty()) QCoreApplication::exit(7);
  });
  stop.start(50);
  const int code = QCoreApplication::exec();
  stop.stop();
  QCOMPARE(code == 0, quits);
  if (uploading) {
    QCOMPARE(f.presenter->shown.size(), std::size_t(1));
    QCOMPARE(f.presenter->shown[0].text, message(9016));
    // The quit question offers the no button first.
    QCOMPARE(f.presenter->shown[0].buttons.front(), std::string("いいえ"));
  } else {
    QVERIFY(f.presenter->shown.empty());
  }
}

void ORBAppDelegateTest::logoutAsksInOrder_data() {
  QTest::addColumn<bool>("uploading");
  QTest::addColumn<QStringList>("answers");
  QTest::addColumn<bool>("confirmed");
  QTest::addColumn<QString>("title");
  QTest::newRow("nothing runs, yes") << false << QStringList{"はい"} << true << "確認";
  QTest::newRow("nothing runs, no") << false << QStringList{"いいえ"} << false << "確認";
  QTest::newRow("upload, yes") << true << QStringList{"はい"} << true << "ワーニング";
  QTest::newRow("upload, no") << true << QStringList{"いいえ"} << false << "ワーニング";
}

void ORBAppDelegateTest::logoutAsksInOrder() {
  QFETCH(bool, uploading);
  QFETCH(QStringList, answers);
  QFETCH(bool, confirmed);
  QFETCH(QString, title);
  AppFixture f;
  QCOMPARE(f.app->execute(), 0);
  f.settle();
  f.app->setUploading(uploading);
  for (const QString& a : answers) f.presenter->script.push_back(a.toStdString());
  int answered = -1;
  // The confirmation title and text depend on whether an upload runs; the answer reaches the
  // callback once the dialog closes.
  f.app->confirmLogout([&](bool yes) { answered = yes ? 1 : 0; });
  f.settle();
  QCOMPARE(answered, confirmed ? 1 : 0);
  QCOMPARE(f.presenter->shown.size(), std::size_t(1));
  QCOMPARE(QString::fromStdString(f.presenter->shown[0].title), title);
  QCOMPARE(f.presenter->shown[0].text,
           uploading ? message(9015) : std::string("ログアウトしますか？"));
}

void ORBAppDelegateTest::logoutClearsTheSessionAndTheSavedSignIn() {
  AppFixture f;
  QCOMPARE(f.app->execute(), 0);
  f.settle();
  f.signIn(true);
  f.app->openForm(3);
  f.settle();
  QPointer<ORBWindowController> top = f.app->window(WindowKind::Top);
  bool done = false;
  // The callback closes the top window with 5, as the window itself would, which leads back to
  // sign-in.
  f.app->runLogout([&] {
    done = true;
    if (top) top->closeSelf(5, false);
  });
  f.settle();
  QVERIFY(done);
  QCOMPARE(kinds(f.openKinds()), QStringLiteral("login"));
  QVERIFY(!f.app->loginData().getSessionId());
  QVERIFY(f.app->loginSettings()->getUsername().empty());
  QVERIFY(!f.app->timersRunning());
  // A new LoginSettings loaded from disk shows that the clearing reached the saved file and not
  // only memory.
  LoginSettings onDisk;
  QCOMPARE(onDisk.load(), 0);
  QVERIFY(onDisk.getUsername().empty() && onDisk.getPassword().empty());
}

void ORBAppDelegateTest::routingWhileALogoutConfirmationIsOpenDoesNotCrash() {
  AppFixture f;
  QCOMPARE(f.app->execute(), 0);
  f.settle();
  f.signIn(true);
  f.app->openForm(3);
  f.settle();
  // QPointer turns null when the window is deleted, which lets the callback skip a window that
  // routing has already closed.
  QPointer<ORBWindowController> top = f.app->window(WindowKind::Top);
  bool answered = false;
  f.app->confirmLogout([&, top](bool yes) {
    answered = true;
    if (yes && top) top->closeSelf(5, false);  // what the window does, guarded
  });
  f.settle();
  QVERIFY(f.presenter->open());
  // Form id 5 opens no window, so this closes the top window while the question is still open.
  f.app->openForm(5);
  f.settle();
  QVERIFY(!top);
  f.presenter->choose("はい");
  f.settle();
  QVERIFY(answered);
  // Answering yes after the window is gone must neither crash nor reopen anything.
  QVERIFY(f.openKinds().empty());
}

void ORBAppDelegateTest::statusMenuHasFiveCommandsInOrder() {
  AppFixture f;
  QCOMPARE(f.app->execute(), 0);
  QStringList texts;
  for (QAction* a : f.app->statusMenu().menu()->actions()) texts << a->text();
  QCOMPARE(texts, (QStringList{"アプリを表示する", "接続設定を表示する", "Webページを開く",
                               "バージョン：v1.0.5.0", "終了する"}));
  for (QAction* a : f.app->statusMenu().menu()->actions()) QVERIFY(a->shortcut().isEmpty());
  // Command 2 opens the download page through the web fake; command 3, the version line, changes
  // nothing, and command 1 opens the connection settings window.
  f.app->statusMenu().menu()->actions()[2]->trigger();
  QCOMPARE(f.web.opened.size(), std::size_t(1));
  QCOMPARE(f.web.opened[0], WebPage::Download);
  f.app->statusMenu().menu()->actions()[3]->trigger();  // the version does nothing
  f.settle();
  QCOMPARE(kinds(f.openKinds()), QStringLiteral("login"));
  f.app->statusMenu().menu()->actions()[1]->trigger();
  f.settle();
  QCOMPARE(kinds(f.openKinds()), QStringLiteral("connect"));
}

void ORBAppDelegateTest::statusWindowAppearsWhenNoOtherWindowIsShown() {
  AppFixture f;
  QCOMPARE(f.app->execute(), 0);
  f.settle();
  // offscreen: no tray
  QVERIFY(!f.app->presence()->usesTray());
  StatusWindow* status = f.app->presence()->statusWindow();
  QVERIFY(status);
  QVERIFY(!status->isVisible());  // the login window is shown
  // Signing in with setup completed opens no window, which is when the status window shows.
  f.signIn(true);
  f.settle();
  QVERIFY(status->isVisible());
  status->close();  // only minimises
  f.settle();
  QVERIFY(status->isVisible());
  QVERIFY(status->isMinimized());
  // "アプリを表示する" from the status window with completed setup: the top window.
  status->findChild<QPushButton*>(QStringLiteral("btnShowApp"))->click();
  f.settle();
  QCOMPARE(kinds(f.openKinds()), QStringLiteral("top"));
}

void ORBAppDelegateTest::iconsFollowTheWork() {
  AppFixture f;
  QCOMPARE(f.app->execute(), 0);
  f.app->dispTransmittingIcon();
  QVERIFY(f.app->transmittingIcon());
  // The normal icon is refused while the uploading flag is set and taken once it is cleared.
  f.app->setUploading(true);
  f.app->dispNormalIcon();
  QVERIFY(f.app->transmittingIcon());  // an upload still runs
  f.app->setUploading(false);
  f.app->dispNormalIcon();
  QVERIFY(!f.app->transmittingIcon());
}

void ORBAppDelegateTest::bothIconStatesComeInEveryTraySize() {
  for (bool transmitting : {false, true}) {
    const QIcon icon = AppIcons::status(transmitting);
    // Each state must render at 16, 22, 32 and 44 pixels with the width asked for; the two states
    // must also look different at 22.
    for (int size : {16, 22, 32, 44}) {
      QVERIFY2(!icon.pixmap(size, size).isNull(), qPrintable(QString::number(size)));
      QCOMPARE(icon.pixmap(size, size).width(), size);
    }
    QVERIFY(!AppIcons::application(transmitting).isNull());
  }
  QVERIFY(AppIcons::status(true).pixmap(22, 22).toImage() !=
          AppIcons::status(false).pixmap(22, 22).toImage());
}

QTEST_MAIN(ORBAppDelegateTest)
#include "ORBAppDelegateTest.moc"
