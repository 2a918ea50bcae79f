// Drop-to-upload in the shell: which drops are taken, the window or the upload at once, what
// the upload sends.
#include <QDir>
#include <QPushButton>
#include <QTest>

#include "settings/WidgetSettings.h"
#include "ui/ORBUploadInputWindowController.h"
#include "ui/UploadFlow.h"
#include "ui/WindowTestSupport.h"

using namespace ui_test;

using Paths = std::vector<std::string>;
using Lines = std::vector<std::string>;
// Paths and Lines name the same vector type, so this one declaration lets both serve as QTest data
// columns.
Q_DECLARE_METATYPE(Paths)

namespace {

// jobsAtOnce makes host jobs finish as soon as they start, so no test here calls finishJobs.
struct Fixture {
  FakeAppHost host;
  Records records{host};
  WidgetSettings widget{"acct-1", host.dirPath};
  int inputForms = 0;
  // The flow's request for the upload input window only bumps a counter; no window is built.
  UploadFlow flow{host, [this] { ++inputForms; }};
  std::vector<bool> changes;

  Fixture() {
    host.jobsAtOnce = true;
    flow.bind(&records.login, &widget);
    // Records each change of the uploading flag in order.
    flow.setUploadingChanged([this](bool on) { changes.push_back(on); });
  }
};

// Builds an absolute path under the current home directory.
std::string home(const std::string& rest) { return QDir::homePath().toStdString() + rest; }

}  // namespace

class UploadFlowTest : public QObject {
  Q_OBJECT

 private slots:
  // Uploaded lines take the form "folder|path|tags". An alert row expects that single alert and no
  // upload at all, even for entries before the refused one.
  void drops_data() {
    QTest::addColumn<Paths>("paths");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<Lines>("uploaded");
    QTest::newRow("a folder") << Paths{home("/photos")} << ""
                              << Lines{"my|" + home("/photos") + "|"};
    QTest::newRow("programs' folder") << Paths{"/opt/tool"} << "" << Lines{"my|/opt/tool|"};
    QTest::newRow("/usr/bin") << Paths{"/usr/bin"} << "error:8029" << Lines{};
    QTest::newRow("second starts with a period")
        << Paths{home("/a"), home("/.b")} << "error:8029" << Lines{};
    QTest::newRow("1,100 characters")
        << Paths{home("/") + std::string(1100, 'x')} << "error:9012" << Lines{};
  }
  void drops() {
    QFETCH(Paths, paths);
    QFETCH(QString, alert);
    QFETCH(Lines, uploaded);
    Fixture f;
    // With setting '2', a drop uploads at once without asking for the input window.
    f.widget.setUploadSetting('2');
    f.flow.application_openFiles(paths);
    QCOMPARE(f.host.fakeService.uploaded, uploaded);
    Lines alerts;
    if (!alert.isEmpty()) alerts.push_back(alert.toStdString());
    QCOMPARE(f.host.fakeAlerts.shown, alerts);
    QCOMPARE(f.inputForms, 0);
    if (!uploaded.empty()) {
      QCOMPARE(f.widget.getToFolderId(), std::string("my"));  // kept in memory
      // A successful drop switches uploading on once and off once, with the icon changed to
      // transmitting and back.
      QCOMPARE(f.changes, (std::vector<bool>{true, false}));
      QCOMPARE(f.host.transmittingIcons, 1);
      QCOMPARE(f.host.normalIcons, 1);
    }
  }

  // With the setting left unchanged, a drop asks for the input window and uploads nothing until
  // that window closes.
  void settingOneOpensTheWindowAndItsTagsGoWithTheUpload() {
    Fixture f;
    f.widget.setToFolderId("dest-9");
    f.host.fakeService.files["dest-9"] =
        FakeAccountService::file("dest-9", "写真", "/マイフォルダ/写真", true);
    f.flow.application_openFiles({home("/a"), home("/b")});
    QCOMPARE(f.inputForms, 1);
    QVERIFY(f.host.fakeService.uploaded.empty());

    ORBUploadInputWindowController window(f.host);
    window.setTag(" 旅行 ,  , 家族");
    window.setWidgetSettings(&f.widget);
    f.records.handTo(window);
    window.showSelf();
    QTest::mouseClick(child<QPushButton>(&window, "btnUpload"), Qt::LeftButton);
    QVERIFY(window.getUploadExec());
    // The upload goes ahead only because the window reports its upload was executed. The empty
    // entry in the tags is dropped, leaving " 旅行 , 家族" on each line, while the flow keeps the raw
    // text.
    f.flow.closedUploadInputForm(window, 0);
    QCOMPARE(f.host.fakeService.uploaded, (Lines{"dest-9|" + home("/a") + "| 旅行 , 家族",
                                                 "dest-9|" + home("/b") + "| 旅行 , 家族"}));
    QCOMPARE(f.flow.tag(), std::string(" 旅行 ,  , 家族"));
  }

  void cancelKeepsTheTagsAndUploadsNothing() {
    Fixture f;
    f.flow.application_openFiles({home("/a")});
    ORBUploadInputWindowController window(f.host);
    window.setTag("x,y");
    // The window was never shown or clicked, so it reports no upload; the flow still takes its tag
    // text.
    f.flow.closedUploadInputForm(window, 0);
    QVERIFY(f.host.fakeService.uploaded.empty());
    QCOMPARE(f.flow.tag(), std::string("x,y"));
  }

  void aDropWhileSignedOutIsForgotten() {
    Fixture f;
    f.widget.setUploadSetting('2');
    // With the session invalid, the drop reopens the login window once and leaves no paths
    // pending.
    f.host.sessionValid = false;
    f.flow.application_openFiles({home("/b")});
    QCOMPARE(f.host.loginFormsReopened, 1);
    QVERIFY(f.host.fakeService.uploaded.empty());
    QVERIFY(f.flow.pathList().empty());
    QCOMPARE(f.inputForms, 0);
  }

  void aFolderLeftOutShows8030AfterTheOthers() {
    Fixture f;
    f.widget.setUploadSetting('2');
    // The fake service is set up to leave out the folder named skipme. Two uploads are still
    // recorded, one 8030 alert follows, and the flow ends no longer uploading.
    f.flow.application_openFiles({home("/skipme"), home("/c")});
    QCOMPARE(f.host.fakeService.uploaded.size(), 2u);
    QCOMPARE(f.host.fakeAlerts.shown, Lines{"error:8030"});
    QVERIFY(!f.flow.isUploading());
  }
};

// QTEST_MAIN creates the application and runs the slots; the moc include is needed for the
// Q_OBJECT class in this file.
QTEST_MAIN(UploadFlowTest)
#include "UploadFlowTest.moc"
