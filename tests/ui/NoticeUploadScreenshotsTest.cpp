// Renders the notice and drop-to-upload windows in their main states into screenshots/ of the
// build directory, for people to look at.
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "settings/NoticeSettings.h"
#include "settings/WidgetSettings.h"
#include "ui/ORBDropWindowController.h"
#include "ui/ORBNoticeSettingsWindowController.h"
#include "ui/ORBNoticeWindowController.h"
#include "ui/ORBUploadInput2WindowController.h"
#include "ui/ORBUploadInput3WindowController.h"
#include "ui/ORBUploadInputWindowController.h"
#include "ui/ORBWidgetSettingsWindowController.h"
#include "ui/WindowTestSupport.h"

using namespace ui_test;

namespace {

// ctest names the build's screenshots/ folder; run by hand, they land in ./screenshots.
const QString kDir = qEnvironmentVariableIsEmpty("TESSARA_SCREENSHOTS")
                         ? QStringLiteral("screenshots")
                         : qEnvironmentVariable("TESSARA_SCREENSHOTS");

// Three event-loop passes let layout and pending paints finish before the grab. The folder is
// created on every call, so any test can be the first to save.
void save(QWidget* window, const QString& name) {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  QVERIFY(QDir().mkpath(kDir));
  QVERIFY(window->grab().save(kDir + "/" + name + ".png"));
}

// Seeds the fake service with a two-level folder tree, where the root holds my and share and my
// holds three folders, plus five tags for the folder and tag pickers.
struct Shot {
  FakeAppHost host;
  Records records{host};
  WidgetSettings widget{"acct-1", host.dirPath};
  NoticeSettings notice{"acct-1", host.dirPath};

  Shot() {
    host.fakeService.folders[""] = {
        FakeAccountService::file("my", "マイフォルダ", "/マイフォルダ", true),
        FakeAccountService::file("share", "共有フォルダ", "/共有フォルダ", true)};
    host.fakeService.folders["my"] = {
        FakeAccountService::file("p", "写真", "/マイフォルダ/写真", true),
        FakeAccountService::file("d", "文書", "/マイフォルダ/文書", true),
        FakeAccountService::file("m", "音楽", "/マイフォルダ/音楽", true)};
    for (const char* name : {"旅行", "家族", "2026年", "仕事", "請求書"}) {
      TagData t;
      t.setTagName(name);
      host.fakeService.tags.push_back(t);
    }
  }
  // A test can leave several windows open, pickers opened by buttons among them. Every top-level
  // ORBWindowController is deleted here so none carries over into the next test.
  ~Shot() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = qobject_cast<ORBWindowController*>(w)) delete c;
  }
  template <typename W>
  W* open() {
    // Creates a window of type W on the shared host and hands it the records and both settings
    // objects. The window stays open until ~Shot deletes it.
    auto* w = new W(host);
    records.handTo(*w);
    w->setWidgetSettings(&widget);
    w->setNoticeSettings(&notice);
    return w;
  }
  template <typename T>
  T* shown() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = dynamic_cast<T*>(w); c && c->isVisible()) return c;
    return nullptr;
  }
};

// Threshold 1 or more gives the warning title and the high usage figures; anything else gives the
// monthly title and lower figures.
NoticeData usage(int threshold) {
  NoticeData n;
  n.setNoticeId("202612");
  n.setNoticeType('1');
  n.setThreshold(threshold);
  n.setNext(threshold >= 1);
  n.setArea("large");
  n.setTitle(threshold >= 1 ? "空き容量が少なくなってきました" : "利用状況のご案内");
  n.setPlanName("ファミリー 100GB");
  n.setPlanChangeUrl("https://example.test/plan");
  n.setCapacity("100.0GB");
  n.setUsedCapacity(threshold >= 1 ? "92.5GB" : "41.2GB");
  n.setUsedRate(threshold >= 1 ? 92.5 : 41.2);
  n.setMyUsedCapacity(threshold >= 1 ? "80.0GB" : "30.1GB");
  n.setMyUsedRate(threshold >= 1 ? 80.0 : 30.1);
  n.setOtherUsedCapacity(threshold >= 1 ? "12.5GB" : "11.1GB");
  n.setOtherUsedRate(threshold >= 1 ? 12.5 : 11.1);
  return n;
}

// A 360x90 PNG built in memory, so the fake service can serve the notice image without a file on
// disk.
QByteArray banner() {
  QImage image(360, 90, QImage::Format_RGB32);
  image.fill(QColor(0x1F, 0x6F, 0xB2));
  QPainter p(&image);
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setPixelSize(26);
  font.setBold(true);
  p.setFont(font);
  p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("新機能のご紹介"));
  p.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

}  // namespace

class NoticeUploadScreenshotsTest : public QObject {
  Q_OBJECT

 private slots:
  void noticeMessage() {
    Shot s;
    // The banner is stored under the path the notice names, so the image job started by showSelf
    // finds it when finishJobs runs.
    s.host.fakeService.binaries["/img/banner.png"] = banner().toStdString();
    NoticeData n;
    n.setNoticeId("m1");
    n.setNoticeType('2');
    n.setArea("large");
    n.setTitle("フォルダごとのアップロードに対応しました");
    n.setContents(
        "いつも tessara をご利用いただきありがとうございます。\n\n"
        "ファイルやフォルダをアップロード用の小さな窓にドロップするだけで、フォルダの中身ごと"
        "アップロードできるようになりました。タグを付けてまとめて整理することもできます。\n\n"
        "詳しくは下の画像からご覧ください。");
    n.setImage("/img/banner.png");
    n.setImageWidth(360);
    n.setImageHeight(90);
    n.setUrl("https://example.test/news");
    auto* w = s.open<ORBNoticeWindowController>();
    w->setNoticeData(n);
    w->showSelf();
    s.host.finishJobs();
    save(w, "notice-message");
  }

  // No image here, so no job has to finish before the grab.
  void noticeMessageSmall() {
    Shot s;
    NoticeData n;
    n.setNoticeId("m2");
    n.setNoticeType('2');
    n.setArea("small");
    n.setTitle("メンテナンスのお知らせ");
    n.setContents("12月20日(日) 2:00〜4:00 はメンテナンスのため、サービスをご利用いただけません。");
    auto* w = s.open<ORBNoticeWindowController>();
    w->setNoticeData(n);
    w->showSelf();
    save(w, "notice-message-small");
  }

  void noticeUsage() {
    Shot s;
    auto* w = s.open<ORBNoticeWindowController>();
    w->setNoticeData(usage(-1));
    w->showSelf();
    save(w, "notice-usage");
  }

  void noticeUsageWarning() {
    Shot s;
    auto* w = s.open<ORBNoticeWindowController>();
    w->setNoticeData(usage(1));
    w->showSelf();
    save(w, "notice-usage-warning");
  }

  void noticeSettings() {
    Shot s;
    auto* w = s.open<ORBNoticeSettingsWindowController>();
    w->showSelf();
    save(w, "notice-settings");
  }

  // Drawn once for each of themes '1' and '2', onto a canvas 24 pixels larger in each direction.
  // The window sits at a 12-pixel offset, so the frameless window shows against a backdrop, and
  // theme '2' is saved under the dark name.
  void dropWindow() {
    Shot s;
    for (char theme : {'1', '2'}) {
      s.widget.setWidgetTheme(theme);
      ORBDropWindowController w(s.host, &s.widget);
      // applySettings picks up the theme set above before the window is shown.
      w.applySettings();
      w.show();
      QImage canvas(w.width() + 24, w.height() + 24, QImage::Format_RGB32);
      canvas.fill(QColor(0x9A, 0xA5, 0xB1));  // a desktop behind the window
      QPainter p(&canvas);
      w.render(&p, QPoint(12, 12), QRegion(), QWidget::DrawChildren);
      p.end();
      QVERIFY(QDir().mkpath(kDir));
      QVERIFY(canvas.save(kDir + (theme == '2' ? "/drop-window-dark.png" : "/drop-window.png")));
    }
  }

  // The main input window is saved first. Then the tag picker is opened, saved and cancelled, and
  // then the folder picker is opened, expanded and saved with its first subfolder selected.
  void uploadInput() {
    Shot s;
    auto* w = s.open<ORBUploadInputWindowController>();
    w->setTag("旅行,家族");
    w->showSelf();
    s.host.finishJobs();
    save(w, "upload-input");

    QTest::mouseClick(child<QPushButton>(w, "btnTagSelect"), Qt::LeftButton);
    auto* tags = s.shown<ORBUploadInput2WindowController>();
    QVERIFY(tags);
    s.host.finishJobs();
    save(tags, "upload-input-tags");
    QTest::mouseClick(child<QPushButton>(tags, "btnCancel"), Qt::LeftButton);
    // The event passes let the tag picker close before the folder button is clicked.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();

    QTest::mouseClick(child<QPushButton>(w, "btnFolderSelect"), Qt::LeftButton);
    auto* folders = s.shown<ORBUploadInput3WindowController>();
    QVERIFY(folders);
    s.host.finishJobs();
    auto* tree = child<QTreeWidget>(folders, "treeFolder");
    // Expanding the first top-level item is followed by finishJobs, so children loaded through a
    // job exist before one is selected.
    tree->expandItem(tree->topLevelItem(0));
    s.host.finishJobs();
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    save(folders, "upload-input-folders");
  }

  void uploadSettings() {
    Shot s;
    auto* w = s.open<ORBWidgetSettingsWindowController>();
    w->showSelf();
    s.host.finishJobs();
    save(w, "upload-settings");
  }
};

QTEST_MAIN(NoticeUploadScreenshotsTest)
#include "NoticeUploadScreenshotsTest.moc"
