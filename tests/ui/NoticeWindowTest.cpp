// The notice window: its size and place, the message and usage forms, the image job, and what
// OK records.
#include <QBuffer>
#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

#include "ui/ORBNoticeWindowController.h"
#include "ui/WindowTestSupport.h"

using namespace ui_test;

namespace {

// A message notice whose area and image path vary; the image is declared 200x60, the size the
// image button must take.
NoticeData message(const std::string& area, const std::string& image = "") {
  NoticeData n;
  n.setNoticeId("m1");
  n.setNoticeType('2');
  n.setTitle("メンテナンスのお知らせ");
  n.setContents("12月20日 2:00〜4:00 はご利用いただけません。");
  n.setArea(area);
  n.setImage(image);
  n.setImageWidth(200);
  n.setImageHeight(60);
  n.setUrl("https://example.test/info");
  return n;
}

// The other-used rate of 12.54 checks that the table rounds it to 12.5%.
NoticeData usage(int threshold) {
  NoticeData n;
  n.setNoticeId("202612");
  n.setNoticeType('1');
  n.setThreshold(threshold);
  n.setNext(threshold >= 1);
  n.setArea("large");
  n.setTitle(threshold >= 1 ? "空き容量が少なくなってきました" : "利用状況のご案内");
  n.setPlanName("ベーシック");
  n.setPlanChangeUrl("https://example.test/plan");
  n.setCapacity("100.0GB");
  n.setUsedCapacity("92.5GB");
  n.setUsedRate(92.5);
  n.setMyUsedCapacity("80.0GB");
  n.setMyUsedRate(80.0);
  n.setOtherUsedCapacity("12.5GB");
  n.setOtherUsedRate(12.54);
  return n;
}

// The window's URL opener is replaced by one that records each URL, so clicks can be checked
// without opening anything. The window is held by a QPointer because some tests let it close and
// delete itself.
struct Fixture {
  FakeAppHost host;
  Records records{host};
  QPointer<ORBNoticeWindowController> window;
  Closing closing;
  std::vector<QUrl> opened;

  explicit Fixture(const NoticeData& notice) {
    window = new ORBNoticeWindowController(host);
    records.handTo(*window);
    window->setNoticeData(notice);
    window->setUrlOpener([this](const QUrl& url) { opened.push_back(url); });
    closing.watch(*window);
  }
  ~Fixture() { delete window.data(); }
  template <typename T>
  T* get(const char* name) {
    return child<T>(window, name);
  }
  void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
};

}  // namespace

class NoticeWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // A large area gives a 512-pixel square; small and empty both give 320.
  void sizeAndPlace_data() {
    QTest::addColumn<QString>("area");
    QTest::addColumn<int>("side");
    QTest::newRow("large") << "large" << 512;
    QTest::newRow("small") << "small" << 320;
    QTest::newRow("empty") << "" << 320;
  }
  // The window must be frameless, with its frame's bottom-right corner on the bottom-right corner
  // of the primary screen's available area.
  void sizeAndPlace() {
    QFETCH(QString, area);
    QFETCH(int, side);
    Fixture f(message(area.toStdString()));
    f.window->showSelf();
    QCOMPARE(f.window->size(), QSize(side, side));
    QVERIFY(f.window->windowFlags() & Qt::FramelessWindowHint);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(f.window->frameGeometry().bottomRight(), screen.bottomRight());
  }

  void messageShowsTitleAndReadOnlyContents() {
    Fixture f(message("large"));
    f.window->showSelf();
    QCOMPARE(f.get<QLabel>("lblTitle")->text(), QStringLiteral("メンテナンスのお知らせ"));
    auto* contents = f.get<QPlainTextEdit>("txtContents");
    QVERIFY(contents->isReadOnly());
    QVERIFY(contents->toPlainText().startsWith(QStringLiteral("12月20日")));
    QVERIFY(!f.get<QPushButton>("btnImage"));
    QVERIFY(!f.get<QCheckBox>("chkConfirm"));
  }

  // The image is fetched in a host job, not while the window opens. Until finishJobs runs, the
  // button is disabled. Afterwards it is enabled at the declared 200x60 size, and a click opens
  // the notice's URL.
  void imageIsFetchedAsAJobThenOpensTheUrl() {
    Fixture f(message("large", "/img/a.png"));
    QImage image(200, 60, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    f.host.fakeService.binaries["/img/a.png"] = png.toStdString();
    f.window->showSelf();
    auto* button = f.get<QPushButton>("btnImage");
    QVERIFY(!button->isEnabled());       // nothing fetched on the main thread yet
    QCOMPARE(f.host.pendingJobs(), 1u);  // the session check
    f.host.finishJobs();
    QVERIFY(button->isEnabled());
    QCOMPARE(button->size(), QSize(200, 60));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(f.opened.size(), 1u);
    QCOMPARE(f.opened[0], QUrl("https://example.test/info"));
  }

  // No binary is stored for this path, so the fetch fails. The window closes with form id 0, shows
  // the alert error:1301 and leaves the notice unread.
  void failedImageFetchClosesAndShowsTheError() {
    Fixture f(message("small", "/img/missing.png"));
    f.window->showSelf();
    f.host.finishJobs();
    f.settle();
    QVERIFY(f.closing.closed);
    QCOMPARE(f.closing.formId, 0);
    QCOMPARE(f.host.fakeAlerts.shown, std::vector<std::string>{"error:1301"});
    // The window may have deleted itself by now, so a null pointer also counts as not read.
    QVERIFY(!f.window || !f.window->getNoticeRead());
  }

  // With the session marked invalid, the job run after showSelf closes the window with form id 5.
  void lostSessionClosesWithFormId5() {
    Fixture f(message("small", "/img/a.png"));
    f.host.sessionValid = false;
    f.window->showSelf();
    f.host.finishJobs();
    f.settle();
    QVERIFY(f.closing.closed);
    QCOMPARE(f.closing.formId, 5);
  }

  // The usage line reads used capacity / capacity followed by the rate. The table has one row for
  // demo and one for other users, and the rate 12.54 appears as 12.5%. The plan-change button
  // sends one URL to the recording opener.
  void usageFormTexts() {
    Fixture f(usage(-1));
    f.window->showSelf();
    QCOMPARE(f.window->size(), QSize(512, 512));
    QCOMPARE(f.get<QLabel>("lblPlanName")->text(), QStringLiteral("ご利用コース：ベーシック"));
    QCOMPARE(f.get<QLabel>("lblUsage")->text(), QStringLiteral("92.5GB / 100.0GB (92.5%利用中)"));
    auto* table = f.get<QTableWidget>("tblUsage");
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("利用容量"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("利用比率"));
    QCOMPARE(table->verticalHeaderItem(0)->text(), QStringLiteral("demo"));
    QCOMPARE(table->verticalHeaderItem(1)->text(), QStringLiteral("その他ユーザー"));
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("80.0GB"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("80.0%"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("12.5%"));
    QVERIFY(!f.get<QCheckBox>("chkConfirm"));
    QTest::mouseClick(f.get<QPushButton>("btnPlanChange"), Qt::LeftButton);
    QCOMPARE(f.opened.size(), 1u);
  }

  // The warning form colours its title white and adds a confirm checkbox with fixed text.
  void warningFormHasWhiteTitleOnItsOwnBackground() {
    Fixture f(usage(1));
    f.window->showSelf();
    auto* title = f.get<QLabel>("lblTitle");
    QCOMPARE(title->text(), QStringLiteral("空き容量が少なくなってきました"));
    QCOMPARE(title->palette().color(QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(f.get<QCheckBox>("chkConfirm")->text(),
             QStringLiteral("このメッセージを確認しました"));
  }

  // After OK a notice counts as read unless next is set and the box is left unticked.
  void okSetsTheReadFlag_data() {
    QTest::addColumn<bool>("next");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("read");
    QTest::newRow("no next flag: read") << false << false << true;
    QTest::newRow("next, box unticked: not read") << true << false << false;
    QTest::newRow("next, box ticked: read") << true << true << true;
  }
  // next is set by hand on a message notice so the checkbox appears. Space on the focused OK
  // button activates it like a click. The read flag is checked before the close is processed, and
  // OK closes with form id 0 in every row.
  void okSetsTheReadFlag() {
    QFETCH(bool, next);
    QFETCH(bool, ticked);
    QFETCH(bool, read);
    NoticeData n = message("small");
    n.setNext(next);
    Fixture f(n);
    f.window->showSelf();
    if (ticked) f.get<QCheckBox>("chkConfirm")->setChecked(true);
    QTest::keyClick(f.get<QPushButton>("btnOK"), Qt::Key_Space);
    QCOMPARE(f.window->getNoticeRead(), read);
    f.settle();
    QVERIFY(f.closing.closed);
    QCOMPARE(f.closing.formId, 0);
  }

  // Closing without OK must leave the notice unread; as in the failure test, a deleted window
  // counts as unread.
  void closedOtherwiseIsNotRead() {
    Fixture f(message("small"));
    f.window->showSelf();
    f.window->close();
    QVERIFY(f.closing.closed);
    QVERIFY(!f.window || !f.window->getNoticeRead());
  }

  // The stored image bytes are not a valid image and the notice URL uses the file scheme. A click
  // on the image button must leave the recorded URL list empty.
  void onlyWebAddressesAreOpened() {
    NoticeData n = message("large", "/img/a.png");
    n.setUrl("file:///etc/passwd");
    Fixture f(n);
    f.host.fakeService.binaries["/img/a.png"] = "not an image";
    f.window->showSelf();
    f.host.finishJobs();
    QTest::mouseClick(f.get<QPushButton>("btnImage"), Qt::LeftButton);
    QVERIFY(f.opened.empty());
  }
};

QTEST_MAIN(NoticeWindowTest)
#include "NoticeWindowTest.moc"
