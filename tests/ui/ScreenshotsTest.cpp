// Renders every window of sign-in and setup in its main states into screenshots/ of the build
// directory, for people to look at (README: "Screenshots").
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "foundation/Error.h"
#include "ui/ORBBackupTimingInputWindowController.h"
#include "ui/ORBConnectionSettingsWindowController.h"
#include "ui/ORBFromFolderInputWindowController.h"
#include "ui/ORBLoginWindowController.h"
#include "ui/ORBToFolderInputWindowController.h"
#include "ui/ORBTopWindowController.h"
#include "ui/WindowTestSupport.h"

using namespace ui_test;

namespace {

// ctest gives the build's screenshots/ folder.
QString screenshotDir() {
  const QString dir = qEnvironmentVariable("TESSARA_SCREENSHOTS");
  return dir.isEmpty() ? QStringLiteral("screenshots") : dir;
}
const QString kDir = screenshotDir();

// The window as it is now, with an alert over it when `alert` is set: an error of the program
// looks like this message box (title "エラー", the message of the code).
void save(QWidget* window, const QString& name, const QString& alert = QString()) {
  // Lets layout and repaint work queued by the last typing or click run first, so the grab shows
  // the window's current state.
  QCoreApplication::processEvents();
  QPixmap picture = window->grab();
  if (!alert.isEmpty()) {
    // The box is parented to the window and lives only in this block; nothing in the window under
    // test raises it, so the error screenshots are drawn here from an error code's message.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("エラー"), alert, QMessageBox::Ok,
                    window);
    box.show();  // a message box sizes itself (and wraps its text) when shown
    QCoreApplication::processEvents();
    // Grabbed after show, when the box has its final size.
    const QPixmap boxPicture = box.grab();
    box.hide();
    // A canvas wide enough for both; the alert in the middle over the dimmed window.
    QPixmap canvas(std::max(picture.width(), boxPicture.width() + 40), picture.height());
    // Filled first, so the side strips left when the box is wider than the window have the
    // window's background colour.
    canvas.fill(window->palette().color(QPalette::Window));
    QPainter painter(&canvas);
    // Example: a 400-pixel window and a 380-pixel box give a canvas of max(400, 420) = 420, with
    // the window drawn at x = 10.
    painter.drawPixmap((canvas.width() - picture.width()) / 2, 0, picture);
    // An alpha of 60 out of 255 darkens the whole canvas, strips included, before the box goes on
    // top.
    painter.fillRect(canvas.rect(), QColor(0, 0, 0, 60));
    const QRect boxRect((canvas.width() - boxPicture.width()) / 2,
                        (canvas.height() - boxPicture.height()) / 2, boxPicture.width(),
                        boxPicture.height());
    painter.drawPixmap(boxRect.topLeft(), boxPicture);
    painter.setPen(window->palette().color(QPalette::Dark));
    // Shrunk by one pixel on the right and bottom, so the outline lies on the box's last column
    // and row and not one pixel outside it.
    painter.drawRect(boxRect.adjusted(0, 0, -1, -1));
    // The painter must end before the canvas is copied into picture.
    painter.end();
    picture = canvas;
  }
  // QVERIFY in a void helper fails the test and returns only from save; the slot that called it
  // goes on to the next screenshot.
  QVERIFY(picture.save(kDir + "/" + name + ".png"));
}

QString message(int code) { return QString::fromUtf8(Error::getErrorMessage(code)); }

// Makes the processing screen show by leaving the window's job waiting.
template <typename W>
struct Shot {
  FakeAppHost host;
  Records records{host};
  // A QPointer, so it reads as null if the window has already been deleted.
  QPointer<W> window;

  Shot() {
    // Records is built before this line because it is declared before window; its data is handed
    // to the window after construction and before any showSelf.
    window = new W(host);
    records.handTo(*window);
  }
  // Deletes every top-level window controller, including windows the tested one opened, so the
  // next slot starts with none left.
  ~Shot() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = qobject_cast<ORBWindowController*>(w)) delete c;
  }
  template <typename T>
  T* get(const char* name) {
    return child<T>(window, name);
  }
};

}  // namespace

class ScreenshotsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QDir().mkpath(kDir);
    QFont font = QApplication::font();
    // The families are tried in order, so the pictures depend less on each machine's default font.
    font.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans")});
    QApplication::setFont(font);
    // Fixed HOME and XDG_CONFIG_HOME values, so the paths the windows see are the same on every
    // machine.
    qputenv("HOME", "/home/tester");
    qputenv("XDG_CONFIG_HOME", "/nonexistent/tessara-screenshots");
  }

  void login() {
    Shot<ORBLoginWindowController> s;
    s.window->showSelf();
    save(s.window, "login-empty");
    typeText(s.get<QLineEdit>("txtLoginId"), QStringLiteral("yamada.taro@example.jp"));
    typeText(s.get<QLineEdit>("txtLoginPass"), QStringLiteral("password"));
    save(s.window, "login-filled");
    QTest::mouseClick(s.get<QPushButton>("btnNext"), Qt::LeftButton);
    // The login job is still pending here; finishJobs below lets it end.
    save(s.window, "login-processing");
    // Set before the job finishes, so it ends with this code, whose message is then overlaid.
    s.host.fakeService.loginCode = 8002;
    s.host.finishJobs();
    save(s.window, "login-error", message(8002));
  }

  void toFolder() {
    Shot<ORBToFolderInputWindowController> s;
    s.window->showSelf();
    save(s.window, "to-folder-processing");
    s.host.finishJobs();
    // The window fills this field once its job ends; clearing it gives the empty state.
    s.get<QLineEdit>("txtFolderName")->clear();
    save(s.window, "to-folder-empty");
    typeText(s.get<QLineEdit>("txtFolderName"), QStringLiteral("山田のノートPC"));
    save(s.window, "to-folder-filled");
    // setText puts the value in without typing; the alert is the one save draws, not one raised by
    // the window.
    s.get<QLineEdit>("txtFolderName")->setText(QStringLiteral("山田:PC"));
    save(s.window, "to-folder-error", message(8011));

    // A second Shot while s still lives: its destructor runs first and deletes s's window too,
    // which s's QPointer and its own loop then find already gone.
    Shot<ORBToFolderInputWindowController> later;
    // Set before showSelf, so this window opens for a setup already done.
    later.records.backup.setBackupTiming('1');
    later.window->showSelf();
    later.host.finishJobs();
    save(later.window, "to-folder-setup-completed");
  }

  void fromFolder() {
    Shot<ORBFromFolderInputWindowController> s;
    s.window->showSelf();
    save(s.window, "from-folder-empty");
    // The next folder chooser call returns this path.
    s.host.fakeChooser.answers = {std::string("/home/tester/ドキュメント/写真")};
    QTest::mouseClick(s.get<QPushButton>("btnSelectFolder"), Qt::LeftButton);
    save(s.window, "from-folder-filled");
    s.host.fakeChooser.answers = {
        std::string("/home/tester/ドキュメント/仕事/2025年度/プロジェクト資料/"
                    "お客様向け提案書とその関連資料一式/最終版")};
    QTest::mouseClick(s.get<QPushButton>("btnSelectFolder"), Qt::LeftButton);
    save(s.window, "from-folder-long-path");
    save(s.window, "from-folder-error", message(8027));
    QTest::mouseClick(s.get<QPushButton>("btnNext"), Qt::LeftButton);
    // Confirms the Next click started a job, so the following picture shows the processing state.
    QVERIFY(s.host.pendingJobs() > 0);
    save(s.window, "from-folder-processing");
  }

  void timing() {
    Shot<ORBBackupTimingInputWindowController> s;
    s.window->showSelf();
    save(s.window, "timing-monthly");
    clickIndicator(s.get<QRadioButton>("rdoBackupTimingFlgWeek"));
    save(s.window, "timing-weekly-no-weekday");
    clickIndicator(s.get<QCheckBox>("chkBackupTimingWeekMonday"));
    clickIndicator(s.get<QCheckBox>("chkBackupTimingWeekThursday"));
    save(s.window, "timing-weekly");
    // Switched on only for the error picture, then off again before Complete is clicked.
    s.host.backuping = true;
    save(s.window, "timing-error", message(8005));
    s.host.backuping = false;
    QTest::mouseClick(s.get<QPushButton>("btnComplete"), Qt::LeftButton);
    save(s.window, "timing-processing");
  }

  void connectionSettings() {
    Shot<ORBConnectionSettingsWindowController> s;
    s.window->showSelf();
    save(s.window, "connection-direct");
    clickIndicator(s.get<QRadioButton>("rdoProxyFlgProxy"));
    save(s.window, "connection-proxy-empty");
    typeText(s.get<QLineEdit>("txtProxyAddress"), QStringLiteral("proxy.example.co.jp"));
    // 65536 is one past the largest TCP port, 65535, which gives the port error after Apply; the
    // port is then set to 8080 so Apply goes through.
    QTest::keyClicks(s.get<QLineEdit>("txtProxyPort"), "65536");
    typeText(s.get<QLineEdit>("txtProxyUsername"), QStringLiteral("山田"));
    typeText(s.get<QLineEdit>("txtProxyPassword"), QStringLiteral("secret"));
    save(s.window, "connection-proxy-filled");
    QTest::mouseClick(s.get<QPushButton>("btnApply"), Qt::LeftButton);
    save(s.window, "connection-port-error", message(8010));
    s.get<QLineEdit>("txtProxyPort")->setText(QStringLiteral("8080"));
    QTest::mouseClick(s.get<QPushButton>("btnApply"), Qt::LeftButton);
    save(s.window, "connection-processing");
  }

  void top() {
    Shot<ORBTopWindowController> s;
    // Set before showSelf, so the top window shows this id.
    s.records.login.setLoginId("yamada.taro@example.jp");
    s.window->showSelf();
    s.host.finishJobs();
    save(s.window, "top");
    QTest::mouseClick(s.get<QPushButton>("lnkLogout"), Qt::LeftButton);
    save(s.window, "top-logging-out");
  }
};

// QTEST_MAIN creates the QApplication and runs the private slots in order, initTestCase first.
QTEST_MAIN(ScreenshotsTest)
#include "ScreenshotsTest.moc"
