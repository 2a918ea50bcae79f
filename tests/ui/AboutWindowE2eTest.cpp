// The version check and the update against tessara-server: the version document it serves,
// the installer it names landing in a private directory, and a download that breaks.
#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "e2e/E2eSupport.h"
#include "platform/SecretStore.h"
#include "platform/Timeouts.h"
#include "serviceclient/ApiAccountService.h"
#include "serviceclient/ServiceConfig.h"
#include "ui/ORBAboutWindowController.h"
#include "ui/ORBTopWindowController.h"
#include "ui/WindowTestSupport.h"

using namespace ui_test;

namespace {

// The file name the test server's web directory holds and the downloaded installer must keep.
constexpr const char* kInstallerName = "tessara-linux-installer.sh";
// The installer's contents, compared byte for byte with what lands on disk.
constexpr const char* kInstallerBytes = "#!/bin/sh\necho 'tessara 1.0.6.0'\n";

// Replaces the fake host's account service with a real ApiAccountService, so the version check and
// download go over the network while alerts, opened files and exits are still recorded by the fake
// host.
class ServerHost : public FakeAppHost {
 public:
  std::unique_ptr<ApiAccountService> real;
  AccountService& service() override { return *real; }
};

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

unsigned modeOf(const std::filesystem::path& path) {
  struct stat st {};
  // Gives the permission bits, or 01000 when stat fails, a value that matches neither 0600 nor
  // 0700, so a missing path fails the comparisons.
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 01000;
}

// What the test's temporary directory holds: the installer downloads' directories.
std::vector<std::filesystem::path> entriesOf(const std::string& dir) {
  std::vector<std::filesystem::path> found;
  for (const auto& e : std::filesystem::directory_iterator(dir)) found.push_back(e.path());
  return found;
}

// Member order matters: root is made before the server placed under it, and the destructor body
// deletes windows before the server and root go away.
struct World {
  std::string root = makeTempDir("tessara-about-e2e");
  std::string tmp = root + "/tmp";
  std::unique_ptr<TestServer> server;
  ServerHost host;
  MemorySecretStore secrets;
  Records records{host};
  Closing closing;
  QPointer<ORBWindowController> window;
  ScopedTimeouts timeouts{std::chrono::milliseconds(1), std::chrono::milliseconds(30000)};

  // `offered`: the version the service offers; `faults`: its fault plan.
  explicit World(const std::string& offered, const std::string& faults = "") {
    // Files written below root/server/server/web are what the test expects the server to offer as
    // the version document and the installer.
    server = std::make_unique<TestServer>(root + "/server", faults);
    const std::string web = root + "/server/server/web";
    std::filesystem::create_directories(web);
    writeFile(web + "/version", offered + "\n");
    writeFile(web + "/" + kInstallerName, kInstallerBytes);
    std::filesystem::create_directories(tmp);
    // Pointing TMPDIR into the test's root lets the test find the download's private directory and
    // check that a broken download leaves nothing there.
    qputenv("TMPDIR", QByteArray::fromStdString(tmp));

    ServiceConfig config;
    config.serviceOrigin = server->origin();
    config.webOrigin = server->origin();
    config.versionUrl = server->origin() + "/pc_version_linux.xml";
    // The client is given the test server's CA file so its HTTPS connections to the server can be
    // verified.
    config.caFile = server->caFile();
    ServiceConfig::setActive(config);
    secrets.setAvailable(false);
    host.jobsAtOnce = true;
    host.real = std::make_unique<ApiAccountService>(host.dirPath, &secrets);
    // Relative paths the program opens resolve under the host's directory.
    QDir::setCurrent(QString::fromStdString(host.dirPath));
    // signedIn is true only when login returns 0; ready() combines it with the server's state and
    // every test checks ready() first.
    signedIn = host.real->login(records.login, TestServer::kLogin, TestServer::kPassword) == 0;
  }
  ~World() {
    // Every window controller is deleted while the server and root still exist; then TMPDIR is
    // unset, the server stopped and the root removed with errors ignored.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = qobject_cast<ORBWindowController*>(w)) delete c;
    qunsetenv("TMPDIR");
    server.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  bool ready() const { return server->ok() && signedIn; }

  // The about window as the top window opens it.
  ORBAboutWindowController* openAbout() {
    // Clicks btnAbout on a new top window and returns the first visible about window among the
    // top-level widgets, or null when none opened.
    auto* top = new ORBTopWindowController(host);
    records.handTo(*top);
    top->showSelf();
    QTest::mouseClick(child<QPushButton>(top, "btnAbout"), Qt::LeftButton);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* about = qobject_cast<ORBAboutWindowController*>(w); about && about->isVisible())
        return about;
    return nullptr;
  }
  void press(QWidget* about) {
    QTest::mouseClick(child<QPushButton>(about, "btnCheckVersion"), Qt::LeftButton);
    // No job queue is flushed here, so each press relies on three rounds of event processing for
    // the real service's results.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  bool signedIn = false;
};

}  // namespace

class AboutWindowE2eTest : public QObject {
  Q_OBJECT

 private slots:
  // The offered version equals the one in use, so the only outcome is the up-to-date information
  // alert.
  void theOfferedVersionIsTheOneInUse() {
    World w("1.0.5.0");
    QVERIFY2(w.ready(), w.server->error().c_str());
    ORBAboutWindowController* about = w.openAbout();
    QVERIFY(about);
    w.press(about);
    QCOMPARE(w.host.fakeAlerts.shown,
             std::vector<std::string>{std::string("info:") + ORBAboutWindowController::kUpToDate});
    QVERIFY(!about->needsUpdate());
  }

  void aNewerVersionIsDownloadedPrivatelyAndHandedToTheDesktop() {
    World w("1.0.10.0");
    QVERIFY2(w.ready(), w.server->error().c_str());
    ORBAboutWindowController* about = w.openAbout();
    QVERIFY(about);
    w.press(about);
    QCOMPARE(w.host.fakeAlerts.shown, std::vector<std::string>{});
    QVERIFY(about->needsUpdate());
    QCOMPARE(child<QPushButton>(about, "btnCheckVersion")->size(), QSize(162, 39));
    QVERIFY(child<QLabel>(about, "lblNewVersion")->text().contains(QStringLiteral("v1.0.10.0")));

    // The second press of the same button downloads the installer, opens it once through the host
    // and ends the program once.
    w.press(about);
    QCOMPARE(w.host.fakeAlerts.shown, std::vector<std::string>{});
    QCOMPARE(w.host.fakeWebPages.openedFiles.size(), std::size_t(1));
    const std::filesystem::path installer(w.host.fakeWebPages.openedFiles.front());
    QCOMPARE(installer.filename().string(), std::string(kInstallerName));
    // The installer sits in a directory of its own directly under TMPDIR, with the directory at
    // 0700 and the file at 0600.
    QCOMPARE(installer.parent_path().parent_path().string(), w.tmp);
    QVERIFY(installer.parent_path().filename().string().starts_with("tessara-installer-"));
    QCOMPARE(modeOf(installer.parent_path()), 0700u);
    QCOMPARE(modeOf(installer), 0600u);  // never made executable
    QCOMPARE(readAll(installer), std::string(kInstallerBytes));
    QCOMPARE(w.host.exits, 1);
  }

  void aBrokenDownloadIsShownAndTheProgramGoesOn() {
    // The fault plan drops the GET of the installer download, while "1.1" still makes an update
    // needed.
    World w("1.1", std::string("GET /download/") + kInstallerName + " * drop\n");
    QVERIFY2(w.ready(), w.server->error().c_str());
    ORBAboutWindowController* about = w.openAbout();
    QVERIFY(about);
    w.press(about);
    QVERIFY(about->needsUpdate());
    w.press(about);
    QCOMPARE(w.host.fakeAlerts.shown.size(), std::size_t(1));
    const std::string& alert = w.host.fakeAlerts.shown.front();
    QVERIFY2(alert.starts_with("error:13"), alert.c_str());  // a communication error
    QVERIFY(w.host.fakeWebPages.openedFiles.empty());
    QCOMPARE(w.host.exits, 0);
    QVERIFY(about->isVisible());
    QVERIFY(entriesOf(w.tmp).empty());  // nothing of the broken download is left
  }
};

// QTEST_MAIN creates the QApplication the widgets need and runs each private slot as a test.
QTEST_MAIN(AboutWindowE2eTest)
#include "AboutWindowE2eTest.moc"
