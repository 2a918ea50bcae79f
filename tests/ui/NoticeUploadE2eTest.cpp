// Notices and drop-to-upload against tessara-server: messages set by its operator commands, a
// small quota for the usage warning, and what the service holds after a drop.
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "e2e/E2eSupport.h"
#include "platform/SecretStore.h"
#include "platform/Timeouts.h"
#include "records/FileList.h"
#include "records/TagList.h"
#include "serviceclient/ApiAccountService.h"
#include "serviceclient/ServiceConfig.h"
#include "settings/NoticeList.h"
#include "settings/NoticeSettings.h"
#include "settings/WidgetSettings.h"
#include "ui/NoticeFlow.h"
#include "ui/ORBNoticeWindowController.h"
#include "ui/ORBUploadInputWindowController.h"
#include "ui/UploadFlow.h"
#include "ui/WindowTestSupport.h"

using namespace ui_test;

namespace {

// The real service behind the fake shell; notice fetches are counted as they are sent.
class CountingService : public ApiAccountService {
 public:
  using ApiAccountService::ApiAccountService;
  // The count is raised before delegating, so a fetch that fails still counts.
  int noticeFetches = 0;
  int getNoticeList(NoticeList& out, const std::string& sessionId, bool usageFlg) override {
    ++noticeFetches;
    return ApiAccountService::getNoticeList(out, sessionId, usageFlg);
  }
};

// The host keeps fake alerts, jobs and windows but answers service() with the real client, so
// flows under test talk to the test server.
class ServerHost : public FakeAppHost {
 public:
  // Null until World's constructor creates it, and service() dereferences it, so no flow may run
  // before then.
  std::unique_ptr<CountingService> real;
  AccountService& service() override { return *real; }
};

// Owns a temporary root that holds the server's data. The constructor makes the test server the
// active config, turns the secret store off and logs in as the server's test account. Only then
// does it build the per-account notice list and settings, so a failed login leaves them null and
// ready() returns false.
struct World {
  std::string root = makeTempDir("tessara-ui-e2e");
  std::unique_ptr<TestServer> server = std::make_unique<TestServer>(root + "/server");
  ServerHost host;
  MemorySecretStore secrets;
  LoginData login;
  std::unique_ptr<NoticeList> list;
  std::unique_ptr<NoticeSettings> noticeSettings;
  std::unique_ptr<WidgetSettings> widget;
  ScopedTimeouts timeouts{std::chrono::milliseconds(1), std::chrono::milliseconds(30000)};

  World() {
    ServiceConfig::setActive(server->serviceConfig());
    secrets.setAvailable(false);
    host.jobsAtOnce = true;
    host.real = std::make_unique<CountingService>(host.dirPath, &secrets);
    // The process working directory moves to the host's directory, so relative paths used later
    // resolve there.
    QDir::setCurrent(QString::fromStdString(host.dirPath));
    if (host.real->login(login, TestServer::kLogin, TestServer::kPassword) != 0) return;
    // value_or("") carries on with an empty account id when the login left none.
    const std::string account = login.getAccountId().value_or("");
    list = std::make_unique<NoticeList>(account, host.dirPath);
    list->load();
    noticeSettings = std::make_unique<NoticeSettings>(account, host.dirPath);
    widget = std::make_unique<WidgetSettings>(account, host.dirPath);
  }
  // The server is stopped before its directory is removed; the error_code overload of remove_all
  // keeps cleanup from throwing.
  ~World() {
    server.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  // Both the server start and the login must have worked; list is set only after a successful
  // login.
  bool ready() const { return server->ok() && list; }
  // Runs an operator command on the server that adds a message notice whose contents are the title
  // plus a fixed suffix.
  void addMessage(const std::string& title) {
    server->admin({"message", "add", "--title", title, "--contents", title + " の本文"});
  }
  // What the user's own folder holds, by name ("name/" for folders).
  std::vector<std::string> ownFolder(const std::string& folderId = "") {
    // With no folder id the user's own folder is looked up first. Entries of type '1' get a
    // trailing slash, and the names are sorted so comparisons do not depend on the order the
    // server returns.
    std::string id = folderId;
    if (id.empty()) {
      FileData my;
      host.real->getMyfolder(my, login.getSessionId().value_or(""));
      id = my.getFileId();
    }
    FileList files;
    host.real->getFileList(files, login.getSessionId().value_or(""), id);
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < files.getFileDataCount(); ++i) {
      const FileData* f = files.getFileData(i);
      names.push_back(f->getFileName() + (f->getType() == '1' ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Returns the id of the first entry with that name in the given folder, or an empty id when none
  // matches.
  std::string idOf(const std::string& name, const std::string& folderId) {
    FileList files;
    host.real->getFileList(files, login.getSessionId().value_or(""), folderId);
    for (std::int32_t i = 0; i < files.getFileDataCount(); ++i)
      if (files.getFileData(i)->getFileName() == name) return files.getFileData(i)->getFileId();
    return {};
  }
};

// Wraps a NoticeFlow bound to the World's login, list and settings. Each window the flow opens
// gets the World's login data, and the destructor logs out so no notice window survives the test.
struct Notices {
  World& w;
  NoticeFlow flow{w.host};
  explicit Notices(World& world) : w(world) {
    flow.bind(&w.login, w.list.get(), w.noticeSettings.get(),
              [this](ORBWindowController& win) { win.setLoginData(&w.login); });
  }
  ~Notices() { flow.afterLogout(); }
  std::string shownTitle() {
    ORBNoticeWindowController* win = flow.window();
    if (!win || !win->isVisible()) return {};
    return w.list->getNoticeData(flow.getDisplayNoticeIdx())->getTitle();
  }
  void ok(bool tick = false) {
    ORBNoticeWindowController* win = flow.window();
    QVERIFY(win);
    if (auto* box = child<QCheckBox>(win, "chkConfirm")) box->setChecked(tick);
    QTest::mouseClick(child<QPushButton>(win, "btnOK"), Qt::LeftButton);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
};

}  // namespace

class NoticeUploadE2eTest : public QObject {
  Q_OBJECT

 private slots:
  // Three messages are added. A separate list peeks at them with a direct fetch and the second is
  // marked read. The fetch counter is sampled only afterwards, so the peek is not counted against
  // the flow.
  void messagesAppearOnceAndStayConfirmed() {
    World w;
    QVERIFY2(w.ready(), w.server->error().c_str());
    w.noticeSettings->setUsageFlg(false);  // monthly usage information off: not shown
    for (const char* title : {"一通目", "二通目", "三通目"}) w.addMessage(title);
    NoticeList peek(w.list->getAccountId(), w.host.dirPath);
    // peek has its own NoticeList, so this direct fetch leaves w.list, which the flow reads, as it
    // was.
    QCOMPARE(w.host.real->getNoticeList(peek, w.login.getSessionId().value_or(""), false), 0);
    QCOMPARE(peek.getNoticeDataCount(), 3);
    QCOMPARE(w.list->readNotice(peek.getNoticeData(1)->getNoticeId()), 0);
    const int before = w.host.real->noticeFetches;

    Notices n(w);
    n.flow.asyncLoadNotice();
    QCOMPARE(n.shownTitle(), std::string("一通目"));
    n.flow.asyncLoadNotice();  // a poll while it is open sends nothing
    QCOMPARE(w.host.real->noticeFetches, before + 1);
    n.ok();
    QCOMPARE(n.shownTitle(), std::string("三通目"));
    n.ok();
    // After two OKs nothing is on screen and the display index is back to -1.
    QCOMPARE(n.flow.getDisplayNoticeIdx(), -1);

    // A restart of the program: the read-notice file keeps all three.
    NoticeList restarted(w.list->getAccountId(), w.host.dirPath);
    QCOMPARE(restarted.load(), 0);
    // Every notice the server returned, the one marked read by hand included, must be in the
    // reloaded read-notice file.
    for (std::int32_t i = 0; i < peek.getNoticeDataCount(); ++i)
      QVERIFY(restarted.checkRead(peek.getNoticeData(i)->getNoticeId()));
  }

  // The account quota is set to 100000 and a 95000-byte file is uploaded without an alert. The
  // server then offers the low-space warning, which returns at each poll until OK is pressed with
  // its box ticked.
  void aUsageWarningComesBackUntilItsBoxIsTicked() {
    World w;
    QVERIFY2(w.ready(), w.server->error().c_str());
    w.server->admin({"user", "quota", TestServer::kLogin, "100000"});
    const std::string big = w.root + "/big.bin";
    writeFile(big, std::string(95000, 'x'));
    UploadFlow upload(w.host, [] {});
    upload.bind(&w.login, w.widget.get());
    w.widget->setUploadSetting('2');
    upload.application_openFiles({big});
    QCOMPARE(w.host.fakeAlerts.shown, std::vector<std::string>{});

    Notices n(w);
    for (int poll = 0; poll < 2; ++poll) {
      n.flow.asyncLoadNotice();
      QCOMPARE(n.shownTitle(), std::string("空き容量が少なくなってきました"));
      n.ok(false);
    }
    n.flow.asyncLoadNotice();
    n.ok(true);
    n.flow.asyncLoadNotice();
    QCOMPARE(n.shownTitle(), std::string());
  }

  // what picks which paths drops() hands to the upload; alert is the one alert expected, or empty
  // for none.
  void drops_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("alert");
    QTest::newRow("a folder") << "folder"
                              << "";
    QTest::newRow("/usr/bin") << "usr-bin"
                              << "error:8029";
    QTest::newRow("second starts with a period") << "dot"
                                                 << "error:8029";
    QTest::newRow("1,100 characters") << "long"
                                      << "error:9012";
  }
  // Every row builds the same local tree: a folder holding a file and a subfolder, plus a separate
  // folder whose name starts with a period.
  void drops() {
    QFETCH(QString, what);
    QFETCH(QString, alert);
    World w;
    QVERIFY2(w.ready(), w.server->error().c_str());
    const std::string folder = w.root + "/アルバム";
    writeFile(folder + "/a.txt", "a");
    writeFile(folder + "/sub/b.txt", "bb");
    writeFile(w.root + "/.hidden/c.txt", "c");
    std::vector<std::string> paths;
    if (what == "folder") paths = {folder};
    if (what == "usr-bin") paths = {"/usr/bin"};
    // The dot row drops the good folder together with the dotted one; the long row drops a path
    // whose last part is 1100 characters.
    if (what == "dot") paths = {folder, w.root + "/.hidden"};
    if (what == "long") paths = {w.root + "/" + std::string(1100, 'x')};
    w.widget->setUploadSetting('2');
    UploadFlow upload(w.host, [] {});
    upload.bind(&w.login, w.widget.get());
    upload.application_openFiles(paths);
    std::vector<std::string> alerts;
    if (!alert.isEmpty()) alerts.push_back(alert.toStdString());
    QCOMPARE(w.host.fakeAlerts.shown, alerts);
    // Only the plain folder arrives: it shows up in the user's folder with its file and its
    // subfolder. The refused rows, the dot row included, must leave nothing behind.
    if (what == "folder") {
      QCOMPARE(w.ownFolder(), std::vector<std::string>{"アルバム/"});
      // The uploaded folder is looked up under the upload target folder id kept in the widget
      // settings.
      const std::string id = w.idOf("アルバム", w.widget->getToFolderId());
      QCOMPARE(w.ownFolder(id), (std::vector<std::string>{"a.txt", "sub/"}));
    } else {
      QVERIFY(w.ownFolder().empty());  // refused whole
    }
  }

  // A subfolder whose name contains a colon is skipped with alert 8030, while its sibling file is
  // still uploaded.
  void aFolderWithAColonIsLeftOutWith8030() {
    World w;
    QVERIFY2(w.ready(), w.server->error().c_str());
    const std::string folder = w.root + "/top";
    writeFile(folder + "/keep.txt", "k");
    writeFile(folder + "/a:b/gone.txt", "g");
    w.widget->setUploadSetting('2');
    UploadFlow upload(w.host, [] {});
    upload.bind(&w.login, w.widget.get());
    upload.application_openFiles({folder});
    QCOMPARE(w.host.fakeAlerts.shown, std::vector<std::string>{"error:8030"});
    QCOMPARE(w.ownFolder(w.idOf("top", w.widget->getToFolderId())),
             std::vector<std::string>{"keep.txt"});
  }

  // The tag text reaches the upload flow through the input form's close before any drop. Its blank
  // middle part must give no tag, so the server holds two tags once the file is uploaded.
  void threePartsWithABlankMiddleGiveTwoTags() {
    World w;
    QVERIFY2(w.ready(), w.server->error().c_str());
    const std::string file = w.root + "/tagged.txt";
    writeFile(file, "t");
    UploadFlow upload(w.host, [] {});
    upload.bind(&w.login, w.widget.get());
    ORBUploadInputWindowController window(w.host);
    window.setTag("旅行,  ,家族");
    upload.closedUploadInputForm(window, 0);  // keeps the tag text; nothing to upload yet
    w.widget->setUploadSetting('2');
    upload.application_openFiles({file});
    QCOMPARE(w.host.fakeAlerts.shown, std::vector<std::string>{});
    TagList tags;
    QCOMPARE(w.host.real->getTagList(tags, w.login.getSessionId().value_or("")), 0);
    QCOMPARE(tags.getTagDataCount(), 2);
  }
};

QTEST_MAIN(NoticeUploadE2eTest)
#include "NoticeUploadE2eTest.moc"
