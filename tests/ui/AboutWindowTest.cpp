// The about window over the fake shell: the version, the download page, the outcomes of the
// version check, the update's hand-over to the desktop, and screenshots of its main states.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "ui/ORBAboutWindowController.h"
#include "ui/WindowParts.h"
#include "ui/WindowTestSupport.h"

using namespace ui_test;

namespace {

// Screenshots go to the directory named by the environment variable, or to "screenshots" under the
// working directory when it is empty or unset.
const QString kDir = qEnvironmentVariableIsEmpty("TESSARA_SCREENSHOTS")
                         ? QStringLiteral("screenshots")
                         : qEnvironmentVariable("TESSARA_SCREENSHOTS");
// The fake service only records this URL in installerUrls; nothing is fetched from it.
constexpr const char* kInstallerUrl = "https://127.0.0.1:8443/download/tessara-linux-installer.sh";

// Builds the window over a fake host whose fake service offers `offered` and the installer URL,
// and shows it at once, with records handed to it and closing watching for its close.
struct Fixture {
  FakeAppHost host;
  Records records{host};
  Closing closing;
  QPointer<ORBAboutWindowController> window;

  explicit Fixture(const std::string& offered = "1.0.5.0") {
    host.fakeService.offered.setVersion(offered);
    host.fakeService.offered.setDownloadUrl(kInstallerUrl);
    window = new ORBAboutWindowController(host);
    records.handTo(*window);
    closing.watch(*window);
    window->showSelf();
  }
  ~Fixture() {
    // Deletes every top-level window controller, including steps or windows opened by the test's
    // clicks and not only `window`.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = qobject_cast<ORBWindowController*>(w)) delete c;
  }
  QPushButton* button(const char* name) { return child<QPushButton>(window, name); }
  // Presses the check (or update) button and lets its jobs finish.
  void press() {
    QTest::mouseClick(button("btnCheckVersion"), Qt::LeftButton);
    // finishJobs runs the host's queued background jobs, and processEvents then delivers their
    // results to the window.
    host.finishJobs();
    QCoreApplication::processEvents();
  }
  // Three rounds of events let a deferred close or deletion take effect before the test checks it.
  void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
};

// The window, with the information box over it when `info` is set.
void save(QWidget* window, const QString& name, const QString& info = QString()) {
  // Pending layout and paint events run first so the grab shows the settled window.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  QPixmap picture = window->grab();
  if (!info.isEmpty()) {
    // The box is shown, grabbed and hidden without exec(), so no modal loop blocks the test.
    QMessageBox box(QMessageBox::Information, QStringLiteral("情報"), info, QMessageBox::Ok,
                    window);
    box.show();
    QCoreApplication::processEvents();
    const QPixmap boxPicture = box.grab();
    box.hide();
    // The canvas is the window's size or the box plus 40 px each way, whichever is larger: a
    // 400x300 window with a 380x290 box gives 420x330.
    QPixmap canvas(std::max(picture.width(), boxPicture.width() + 40),
                   std::max(picture.height(), boxPicture.height() + 40));
    canvas.fill(window->palette().color(QPalette::Window));
    QPainter painter(&canvas);
    painter.drawPixmap((canvas.width() - picture.width()) / 2, 0, picture);
    // Black at alpha 60 over the whole canvas dims the window under the box.
    painter.fillRect(canvas.rect(), QColor(0, 0, 0, 60));
    const QRect boxRect((canvas.width() - boxPicture.width()) / 2,
                        (canvas.height() - boxPicture.height()) / 2, boxPicture.width(),
                        boxPicture.height());
    painter.drawPixmap(boxRect.topLeft(), boxPicture);
    painter.setPen(window->palette().color(QPalette::Dark));
    // Shrinking the rectangle by one pixel keeps the border on the box's own edge pixels.
    painter.drawRect(boxRect.adjusted(0, 0, -1, -1));
    painter.end();
    picture = canvas;
  }
  // QVERIFY inside a helper records a failure and returns from save only; the calling test goes
  // on.
  QVERIFY(picture.save(kDir + "/" + name + ".png"));
}

}  // namespace

class AboutWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Fonts with Japanese glyphs are set first so the Japanese captions render in the screenshots.
  void initTestCase() {
    QVERIFY(QDir().mkpath(kDir));
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans")});
    QApplication::setFont(font);
  }

  // Opening the download page must not start a version check, and btnTop closes the window with
  // form id 6.
  void showsTheVersionTheDownloadPageAndGoesBackToTop() {
    Fixture f;
    QCOMPARE(child<QLabel>(f.window, "lblVersion")->text(), QStringLiteral("v1.0.5.0"));
    QCOMPARE(tabOrder(f.button("lnkToWeb")),
             (QStringList{"lnkToWeb", "btnCheckVersion", "btnTop"}));
    QTest::mouseClick(f.button("lnkToWeb"), Qt::LeftButton);
    QCOMPARE(f.host.fakeWebPages.opened, std::vector<WebPage>{WebPage::Download});
    QCOMPARE(f.host.fakeService.versionChecks, 0);
    QTest::mouseClick(f.button("btnTop"), Qt::LeftButton);
    f.settle();
    QVERIFY(f.closing.closed);
    QCOMPARE(f.closing.formId, 6);
  }

  void versionCheck_data() {
    QTest::addColumn<QString>("offered");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("update");
    QTest::addColumn<QString>("alert");
    const QString upToDate = QStringLiteral("info:") + ORBAboutWindowController::kUpToDate;
    QTest::newRow("1.0.5.0: the same") << "1.0.5.0" << 0 << false << upToDate;
    QTest::newRow("1.0.4.9: older") << "1.0.4.9" << 0 << false << upToDate;
    QTest::newRow("1.0.5: missing part is 0") << "1.0.5" << 0 << false << upToDate;
    QTest::newRow("1.0.5.1: newer") << "1.0.5.1" << 0 << true << "";
    QTest::newRow("1.1: newer") << "1.1" << 0 << true << "";
    QTest::newRow("1.0.10.0: numeric, not textual") << "1.0.10.0" << 0 << true << "";
    QTest::newRow("no version offered") << "" << 0 << false << "error:1001";
    QTest::newRow("service unreachable") << "1.1" << 1301 << false << "error:1301";
  }
  // The check alone never fetches the installer; only an update state changes the button's caption
  // and size and shows lblNewVersion.
  void versionCheck() {
    QFETCH(QString, offered);
    QFETCH(int, code);
    QFETCH(bool, update);
    QFETCH(QString, alert);
    Fixture f(offered.toStdString());
    f.host.fakeService.versionCode = code;
    QPushButton* check = f.button("btnCheckVersion");
    const QSize checkSize = check->size();
    f.press();
    QCOMPARE(f.host.fakeService.versionChecks, 1);
    const std::vector<std::string> alerts =
        alert.isEmpty() ? std::vector<std::string>{} : std::vector{alert.toStdString()};
    QCOMPARE(f.host.fakeAlerts.shown, alerts);
    QCOMPARE(f.window->needsUpdate(), update);
    QCOMPARE(check->text(),
             update ? QStringLiteral("アップデート") : QStringLiteral("最新バージョンを確認"));
    QCOMPARE(check->size(), update ? QSize(162, 39) : checkSize);
    QCOMPARE(child<QLabel>(f.window, "lblNewVersion")->isVisible(), update);
    QVERIFY(check->isEnabled());
    QVERIFY(f.window->isVisible());
    QVERIFY(f.host.fakeService.installerUrls.empty());
  }

  void anEndedSessionClosesWithTheSignIn_data() {
    QTest::addColumn<bool>("updating");
    QTest::newRow("version check") << false;
    QTest::newRow("update") << true;
  }
  // With `updating` the first press runs while the session is valid and reaches the update state;
  // the press after the session ends closes with form id 5 and calls the service no further.
  void anEndedSessionClosesWithTheSignIn() {
    QFETCH(bool, updating);
    Fixture f("1.1");
    if (updating) f.press();
    f.host.sessionValid = false;
    f.press();
    f.settle();
    QVERIFY(f.closing.closed);
    QCOMPARE(f.closing.formId, 5);
    QCOMPARE(f.host.fakeService.versionChecks, updating ? 1 : 0);
    QVERIFY(f.host.fakeService.installerUrls.empty());
    QCOMPARE(f.host.exits, 0);
  }

  // The processing caption is checked after the click and before finishJobs, while the download
  // job is still queued.
  void theUpdateHandsTheInstallerToTheDesktopAndQuits() {
    Fixture f("1.1");
    f.press();
    QTest::mouseClick(f.button("btnCheckVersion"), Qt::LeftButton);
    QVERIFY(processingShown(f.window, QStringLiteral("ダウンロード中")));
    f.host.finishJobs();
    QCOMPARE(f.host.fakeService.versionChecks, 1);  // no second check
    QCOMPARE(f.host.fakeService.installerUrls, std::vector<std::string>{kInstallerUrl});
    QCOMPARE(f.host.fakeWebPages.openedFiles,
             std::vector<std::string>{f.host.fakeService.installerPath});
    QCOMPARE(f.host.exits, 1);
    QCOMPARE(f.host.fakeAlerts.shown, std::vector<std::string>{});
  }

  // Each running kind of work is asked about in order; a refusal stops before the later questions
  // and the update, and WindowParts::messageOf turns each code into its question text.
  void runningWorkIsNamedBeforeTheUpdateEndsIt_data() {
    QTest::addColumn<bool>("backup");
    QTest::addColumn<bool>("restore");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QList<int>>("asked");
    QTest::addColumn<bool>("updated");
    QTest::newRow("backup, no") << true << false << false << QList<bool>{false} << QList<int>{9013}
                                << false;
    QTest::newRow("backup and upload, yes and yes")
        << true << false << true << QList<bool>{true, true} << QList<int>{9013, 9016} << true;
    QTest::newRow("restore and upload, yes then no")
        << false << true << true << QList<bool>{true, false} << QList<int>{9014, 9016} << false;
  }
  // The first press reaches the update state; the running flags and scripted answers are set only
  // before the second press, which asks the questions.
  void runningWorkIsNamedBeforeTheUpdateEndsIt() {
    QFETCH(bool, backup);
    QFETCH(bool, restore);
    QFETCH(bool, upload);
    QFETCH(QList<bool>, answers);
    QFETCH(QList<int>, asked);
    QFETCH(bool, updated);
    Fixture f("1.1");
    f.press();
    f.host.backuping = backup;
    f.host.restoring = restore;
    f.host.uploading = upload;
    f.host.fakeAlerts.answers.assign(answers.begin(), answers.end());
    f.press();
    std::vector<std::string> questions;
    for (int code : asked)
      questions.push_back("confirm-warning-no:" + WindowParts::messageOf(code));
    QCOMPARE(f.host.fakeAlerts.shown, questions);
    QCOMPARE(f.host.fakeService.installerUrls.size(), std::size_t(updated ? 1 : 0));
    QCOMPARE(f.host.exits, updated ? 1 : 0);
  }

  // installerCode 1004 makes the download fail: the error is shown, the window stays in its update
  // state and nothing is opened or ended.
  void aFailedDownloadIsShownAndTheProgramGoesOn() {
    Fixture f("1.1");
    f.press();
    f.host.fakeService.installerCode = 1004;
    f.press();
    QCOMPARE(f.host.fakeAlerts.shown, std::vector<std::string>{"error:1004"});
    QVERIFY(f.host.fakeWebPages.openedFiles.empty());
    QCOMPARE(f.host.exits, 0);
    QVERIFY(f.window->isVisible());
    QVERIFY(f.window->needsUpdate());
    // Another press tries again.
    f.host.fakeService.installerCode = 0;
    f.press();
    QCOMPARE(f.host.fakeService.installerUrls.size(), std::size_t(2));
    QCOMPARE(f.host.exits, 1);
  }

  // The click queues the check, but the window closes before finishJobs, so the check never runs
  // and no result reaches it.
  void aJobLeftByAClosedWindowIsNotApplied() {
    Fixture f("1.1");
    QTest::mouseClick(f.button("btnCheckVersion"), Qt::LeftButton);
    f.window->close();
    f.host.finishJobs();
    f.settle();
    QVERIFY(f.host.fakeAlerts.shown.empty());
    QCOMPARE(f.host.fakeService.versionChecks, 0);
  }

  // The downloading picture is grabbed after a click without finishJobs, so it shows the
  // processing state.
  void screenshots() {
    Fixture current;
    save(current.window, "about");
    current.press();
    save(current.window, "about-up-to-date",
         QString::fromUtf8(ORBAboutWindowController::kUpToDate));
    Fixture newer("1.0.6.0");
    newer.press();
    save(newer.window, "about-update-offered");
    QTest::mouseClick(newer.button("btnCheckVersion"), Qt::LeftButton);
    save(newer.window, "about-downloading");
  }
};

QTEST_MAIN(AboutWindowTest)
#include "AboutWindowTest.moc"
