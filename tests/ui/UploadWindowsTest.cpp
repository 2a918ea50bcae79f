// The upload input window with its tag and folder choosers, the upload settings window and the
// notice settings window.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "settings/NoticeSettings.h"
#include "settings/WidgetSettings.h"
#include "ui/ORBNoticeSettingsWindowController.h"
#include "ui/ORBUploadInput2WindowController.h"
#include "ui/ORBUploadInput3WindowController.h"
#include "ui/ORBUploadInputWindowController.h"
#include "ui/ORBWidgetSettings2WindowController.h"
#include "ui/ORBWidgetSettingsWindowController.h"
#include "ui/WindowTestSupport.h"

using namespace ui_test;

namespace {

// Seeds the fake service with a saved destination "dest-9", a root list holding the own folder
// "my", and "my" holding "dest-9" and "docs". It then builds the window of type W, gives it the
// records and both settings objects, and watches its closing report. The window is not shown here.
template <typename W>
struct Fixture {
  FakeAppHost host;
  Records records{host};
  WidgetSettings widget{"acct-1", host.dirPath};
  NoticeSettings notice{"acct-1", host.dirPath};
  // Becomes null if the window is deleted, so the destructor and checks never touch a freed
  // window.
  QPointer<W> window;
  Closing closing;

  Fixture() {
    host.fakeService.files["dest-9"] =
        FakeAccountService::file("dest-9", "写真", "/マイフォルダ/写真", true);
    host.fakeService.folders[""] = {
        FakeAccountService::file("my", "マイフォルダ", "/マイフォルダ", true)};
    host.fakeService.folders["my"] = {
        FakeAccountService::file("dest-9", "写真", "/マイフォルダ/写真", true),
        FakeAccountService::file("docs", "文書", "/マイフォルダ/文書", true)};
    window = new W(host);
    records.handTo(*window);
    window->setWidgetSettings(&widget);
    window->setNoticeSettings(&notice);
    closing.watch(*window);
  }
  // Deletes every window controller still top-level, including choosers the test opened.
  ~Fixture() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = qobject_cast<ORBWindowController*>(w)) delete c;
  }
  // Finds a named child in `in` when given, otherwise in the fixture's own window.
  template <typename T>
  T* get(const char* name, QWidget* in = nullptr) {
    return child<T>(in ? in : window.data(), name);
  }
  // Three event passes let windows opened or closed by a click finish hiding, showing and
  // reporting.
  void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // Returns the first visible top-level widget of type T, or null; dynamic_cast accepts any window
  // type.
  template <typename T>
  T* shown() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = dynamic_cast<T*>(w); c && c->isVisible()) return c;
    return nullptr;
  }
  // Reads a fresh copy from disk, so a check can tell a saved value from one held only in memory.
  WidgetSettings onDisk() {
    WidgetSettings saved("acct-1", host.dirPath);
    saved.load();
    return saved;
  }
  // The account directory's place is taken by a file: no settings file can be saved.
  void breakSaving() {
    // Replaces the account directory with a plain file of the same name.
    std::filesystem::remove_all(host.dirPath + "/acct-1");
    std::ofstream(host.dirPath + "/acct-1") << "x";
  }
};

using UploadInput = Fixture<ORBUploadInputWindowController>;

}  // namespace

class UploadWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  // With no saved id, the label shows the own folder's path. With an id the service lacks, the
  // label is empty and the upload button is disabled.
  void destinationIsTheSavedFolderOrTheOwnFolder_data() {
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("path");
    QTest::newRow("none saved") << ""
                                << "/マイフォルダ";
    QTest::newRow("saved") << "dest-9"
                           << "/マイフォルダ/写真";
    QTest::newRow("saved but gone") << "gone"
                                    << "";
  }
  void destinationIsTheSavedFolderOrTheOwnFolder() {
    QFETCH(QString, saved);
    QFETCH(QString, path);
    UploadInput f;
    f.widget.setToFolderId(saved.toStdString());
    f.window->showSelf();
    // The destination lookup is a host job, so the processing label stays up until finishJobs runs
    // it.
    QVERIFY(processingShown(f.window, QStringLiteral("処理中")));
    f.host.finishJobs();
    QCOMPARE(f.get<QLabel>("lblToFolderPath")->text(), path);
    QCOMPARE(f.get<QPushButton>("btnUpload")->isEnabled(), !path.isEmpty());
  }

  // Eleven tags give 8019; one tag of seventeen characters gives 8018.
  void tagChecksKeepTheWindow_data() {
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QString>("alert");
    QTest::newRow("eleven tags") << "a,b,c,d,e,f,g,h,i,j,k"
                                 << "error:8019";
    QTest::newRow("seventeen characters") << "abcdefghijklmnopq"
                                          << "error:8018";
  }
  void tagChecksKeepTheWindow() {
    QFETCH(QString, tags);
    QFETCH(QString, alert);
    UploadInput f;
    f.window->showSelf();
    f.host.finishJobs();
    f.get<QLineEdit>("txtTag")->setText(tags);
    QTest::mouseClick(f.get<QPushButton>("btnUpload"), Qt::LeftButton);
    f.settle();
    // Exactly one alert is expected, and the window neither closes nor marks the upload as
    // executed.
    QCOMPARE(f.host.fakeAlerts.shown, std::vector<std::string>{alert.toStdString()});
    QVERIFY(!f.closing.closed);
    QVERIFY(!f.window->getUploadExec());
  }

  // A ticked no-dialog box saves setting '2'; unticked it saves '1'.
  void uploadSavesTheAskAgainChoiceAndCloses_data() {
    QTest::addColumn<bool>("noDialog");
    QTest::addColumn<char>("setting");
    QTest::newRow("ask again") << false << '1';
    QTest::newRow("do not ask") << true << '2';
  }
  void uploadSavesTheAskAgainChoiceAndCloses() {
    QFETCH(bool, noDialog);
    QFETCH(char, setting);
    UploadInput f;
    f.window->setTag("旅行, , 家族 ");
    f.window->showSelf();
    f.host.finishJobs();
    // The tag text is shown and returned exactly as set, with its empty entry and spaces kept.
    QCOMPARE(f.get<QLineEdit>("txtTag")->text(), QStringLiteral("旅行, , 家族 "));
    f.get<QCheckBox>("chkNoDialog")->setChecked(noDialog);
    QTest::mouseClick(f.get<QPushButton>("btnUpload"), Qt::LeftButton);
    f.host.finishJobs();
    QVERIFY(f.window->getUploadExec());
    QCOMPARE(f.window->getTag(), std::string("旅行, , 家族 "));
    f.settle();
    QVERIFY(f.closing.closed);
    // The choice is read back from disk, not from the fixture's in-memory settings.
    QCOMPARE(f.onDisk().getUploadSetting(), setting);
  }

  void failedSaveKeepsTheWindow() {
    UploadInput f;
    f.window->showSelf();
    f.host.finishJobs();
    // Broken after the window has loaded, so only the save made on upload fails.
    f.breakSaving();
    QTest::mouseClick(f.get<QPushButton>("btnUpload"), Qt::LeftButton);
    f.host.finishJobs();
    f.settle();
    QVERIFY(!f.closing.closed);
    // The failed save shows one alert and the window stays open.
    QCOMPARE(f.host.fakeAlerts.shown.size(), 1u);
  }

  void cancelClosesWithoutUpload() {
    UploadInput f;
    f.window->showSelf();
    f.host.finishJobs();
    f.get<QLineEdit>("txtTag")->setText("x");
    QTest::mouseClick(f.get<QPushButton>("btnCancel"), Qt::LeftButton);
    QVERIFY(!f.window->getUploadExec());
    QCOMPARE(f.window->getTag(), std::string("x"));  // kept for the next drop
    f.settle();
    QVERIFY(f.closing.closed);
  }

  // The service returns three tags in this order, and the chooser lists them in that order.
  void tagChooserTicksCurrentTagsAndMerges() {
    UploadInput f;
    for (const char* name : {"新しい", "古い", "中間"}) {
      TagData t;
      t.setTagName(name);
      f.host.fakeService.tags.push_back(t);
    }
    // The current tags "中間,自分の" decide which list items start ticked.
    f.window->setTag("中間,自分の");
    f.window->showSelf();
    f.host.finishJobs();
    QTest::mouseClick(f.get<QPushButton>("btnTagSelect"), Qt::LeftButton);
    auto* chooser = f.shown<ORBUploadInput2WindowController>();
    QVERIFY(chooser);
    // The upload window hides while the chooser is open and returns after Add.
    QVERIFY(!f.window->isVisible());
    f.host.finishJobs();
    auto* list = f.get<QListWidget>("lstTag", chooser);
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QStringLiteral("新しい"));
    // Item 2, "中間", is ticked because it is already in the text; item 0 is not.
    QCOMPARE(list->item(2)->checkState(), Qt::Checked);
    QCOMPARE(list->item(0)->checkState(), Qt::Unchecked);
    list->item(0)->setCheckState(Qt::Checked);
    QTest::mouseClick(f.get<QPushButton>("btnAdd", chooser), Qt::LeftButton);
    f.settle();
    QVERIFY(f.window->isVisible());
    // Ticking item 0 and pressing Add gives the ticked list tags in list order, "新しい,中間", followed
    // by the tag not in the list, "自分の".
    QCOMPARE(f.get<QLineEdit>("txtTag")->text(), QStringLiteral("新しい,中間,自分の"));
  }

  // The chooser asks only for the root list at first; the children of "my" are requested when that
  // node is expanded.
  void folderChooserLoadsLazilyAndSavesTheChoice() {
    UploadInput f;
    f.window->showSelf();
    f.host.finishJobs();
    QTest::mouseClick(f.get<QPushButton>("btnFolderSelect"), Qt::LeftButton);
    auto* chooser = f.shown<ORBUploadInput3WindowController>();
    QVERIFY(chooser);
    f.host.finishJobs();
    QCOMPARE(f.host.fakeService.folderListsAsked, std::vector<std::string>{""});
    auto* tree = f.get<QTreeWidget>("treeFolder", chooser);
    QCOMPARE(tree->topLevelItemCount(), 1);
    tree->expandItem(tree->topLevelItem(0));
    f.host.finishJobs();
    QCOMPARE(f.host.fakeService.folderListsAsked, (std::vector<std::string>{"", "my"}));
    // Child 0 of "my" is "dest-9"; Next stores it in memory and on disk and updates the
    // destination label.
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    QTest::mouseClick(f.get<QPushButton>("btnNext", chooser), Qt::LeftButton);
    f.settle();
    f.host.finishJobs();
    QCOMPARE(f.widget.getToFolderId(), std::string("dest-9"));
    QCOMPARE(f.onDisk().getToFolderId(), std::string("dest-9"));
    QCOMPARE(f.get<QLabel>("lblToFolderPath")->text(), QStringLiteral("/マイフォルダ/写真"));
  }

  // Back leaves the saved destination empty and shows the upload window again.
  void folderChooserBackChangesNothing() {
    UploadInput f;
    f.window->showSelf();
    f.host.finishJobs();
    QTest::mouseClick(f.get<QPushButton>("btnFolderSelect"), Qt::LeftButton);
    auto* chooser = f.shown<ORBUploadInput3WindowController>();
    f.host.finishJobs();
    QTest::mouseClick(f.get<QPushButton>("btnBack", chooser), Qt::LeftButton);
    f.settle();
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.widget.getToFolderId(), std::string());
  }

  // In the upload settings window, changes to the radio choice and the folder stay in memory while
  // it is open. Closing with the top button reports form id 6 and writes setting '2' and folder
  // "docs".
  void uploadSettingsAreSavedWhenTheWindowCloses() {
    Fixture<ORBWidgetSettingsWindowController> f;
    f.window->showSelf();
    f.host.finishJobs();
    QCOMPARE(f.get<QLabel>("lblToFolderPath")->text(), QStringLiteral("/マイフォルダ"));
    QVERIFY(f.get<QRadioButton>("rdoUploadSettingEvery")->isChecked());
    f.get<QRadioButton>("rdoUploadSettingFollow")->setChecked(true);
    QTest::mouseClick(f.get<QPushButton>("btnFolderSelect"), Qt::LeftButton);
    auto* chooser = f.shown<ORBWidgetSettings2WindowController>();
    QVERIFY(chooser);
    f.host.finishJobs();
    auto* tree = f.get<QTreeWidget>("treeFolder", chooser);
    tree->expandItem(tree->topLevelItem(0));
    f.host.finishJobs();
    // Child 1 of "my" is "docs".
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    QTest::mouseClick(f.get<QPushButton>("btnNext", chooser), Qt::LeftButton);
    f.settle();
    QCOMPARE(f.get<QLabel>("lblToFolderPath")->text(), QStringLiteral("/マイフォルダ/文書"));
    QCOMPARE(f.onDisk().getUploadSetting(), '1');  // nothing saved while open
    QTest::mouseClick(f.get<QPushButton>("btnTop"), Qt::LeftButton);
    f.settle();
    f.host.finishJobs();
    QCOMPARE(f.closing.formId, 6);
    QCOMPARE(f.onDisk().getUploadSetting(), '2');
    QCOMPARE(f.onDisk().getToFolderId(), std::string("docs"));
  }

  // Each press of the notice switch saves at once. When saving fails, the switch and the in-memory
  // flag keep their previous off state and one alert is shown.
  void noticeSwitchSavesAtEachPress() {
    Fixture<ORBNoticeSettingsWindowController> f;
    f.window->showSelf();
    auto* button = f.get<QPushButton>("btnUsage");
    QVERIFY(button->isChecked());  // default on
    QTest::keyClick(button, Qt::Key_Space);
    f.host.finishJobs();
    QVERIFY(!button->isChecked());
    NoticeSettings saved("acct-1", f.host.dirPath);
    saved.load();
    QVERIFY(!saved.getUsageFlg());
    f.breakSaving();
    QTest::keyClick(button, Qt::Key_Space);
    f.host.finishJobs();
    QVERIFY(!button->isChecked());
    QVERIFY(!f.notice.getUsageFlg());
    QCOMPARE(f.host.fakeAlerts.shown.size(), 1u);
    QTest::mouseClick(f.get<QPushButton>("btnTop"), Qt::LeftButton);
    f.settle();
    QCOMPARE(f.closing.formId, 6);
  }
};

// QTEST_MAIN creates the application and runs the slots; the moc include is needed for the
// Q_OBJECT class in this file.
QTEST_MAIN(UploadWindowsTest)
#include "UploadWindowsTest.moc"
