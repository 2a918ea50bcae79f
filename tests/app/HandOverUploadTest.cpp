// Against tessara-server: `tessara FILE` while the program runs hands FILE to the running
// program, which uploads it at once (upload setting '2'), and the second start ends with 0.
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "AppProcess.h"
#include "E2eSupport.h"
#include "records/FileList.h"
#include "records/LoginData.h"
#include "serviceclient/ApiAccountService.h"
#include "serviceclient/ServiceConfig.h"
#include "settings/WidgetSettings.h"

using namespace app_test;

class HandOverUploadTest : public QObject {
  Q_OBJECT

 private slots:
  void aSecondStartWithAFileUploadsItInTheFirst();
};

namespace {

// The names in the user's own folder, through a session of the test's own.
std::vector<std::string> ownFolder(ApiAccountService& api, const LoginData& session) {
  const std::string sid = session.getSessionId().value_or("");
  FileData my;
  // Any failed service call gives an empty list, so the polling check below keeps waiting rather
  // than failing at once.
  if (api.getMyfolder(my, sid) != 0) return {};
  FileList files;
  if (api.getFileList(files, sid, my.getFileId()) != 0) return {};
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < files.getFileDataCount(); ++i)
    names.push_back(files.getFileData(i)->getFileName());
  // Sorted so the comparison with the expected list does not depend on the order in which the
  // service lists the folder.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

void HandOverUploadTest::aSecondStartWithAFileUploadsItInTheFirst() {
  QTemporaryDir tmp;
  const std::string root = tmp.path().toStdString();
  // The test server keeps its files under root/server, so everything the test writes lives in the
  // temporary directory and is removed with it.
  TestServer server(root + "/server");
  QVERIFY2(server.ok(), server.error().c_str());
  ServiceConfig::setActive(server.serviceConfig());

  // Signed in from the command line: the program signs in with what that saved.
  const std::string dataDir = root + "/data";
  TestClient cli(dataDir, server);
  const ProcessResult login = cli.run({"login", TestServer::kLogin, "--password-stdin"},
                                      std::string(TestServer::kPassword) + "\n");
  QVERIFY2(login.exit == 0, login.err.c_str());

  // The test signs in again from a separate directory, so its own checks never touch the data
  // directory the program uses.
  const std::string checkDir = root + "/check";
  std::filesystem::create_directories(checkDir);
  ApiAccountService api(checkDir, nullptr);
  LoginData session;
  QCOMPARE(api.login(session, TestServer::kLogin, TestServer::kPassword), 0);
  // Widget settings are stored per account in the program's data directory and saved before the
  // first start, so the running program finds the upload-at-once setting there.
  WidgetSettings widget(session.getAccountId().value_or(""), dataDir);
  widget.load();
  widget.setUploadSetting(WidgetSettings::kUploadAtOnce);
  QCOMPARE(widget.save(), 0);

  const QStringList serviceArgs{"--service", QString::fromStdString(server.origin()), "--ca-file",
                                QString::fromStdString(server.caFile())};
  const QString qroot = QString::fromStdString(root);
  Program first(qroot, QString::fromStdString(dataDir));
  first.start(serviceArgs);
  // Waiting for the signed-in event makes sure the hand-over reaches a program that has already
  // signed in.
  QVERIFY2(first.waitFor("signed-in", 60000), qPrintable(first.err()));

  const std::string file = root + "/渡す ファイル.txt";
  writeFile(file, "handed over");
  Program second(qroot, QString::fromStdString(dataDir));
  second.start(serviceArgs + QStringList{QString::fromStdString(file)});
  // The second start must only hand the file over and end with 0; the first then prints an open
  // event naming the same path.
  QCOMPARE(second.finish(), 0);
  QVERIFY2(first.waitFor("open\t" + QString::fromStdString(file)), qPrintable(first.err()));

  const std::vector<std::string> expected{"渡す ファイル.txt"};
  // The upload runs inside the first program, so the test polls the service for up to 60 s until
  // the folder holds exactly the handed-over name.
  QTRY_VERIFY_WITH_TIMEOUT(ownFolder(api, session) == expected, 60000);
  QVERIFY2(!first.has("alert\t"), qPrintable(first.err()));
  QVERIFY(first.running());
  // Resetting the active configuration keeps the test server's settings from reaching anything
  // that runs afterwards.
  ServiceConfig::setActive(ServiceConfig());
}

QTEST_GUILESS_MAIN(HandOverUploadTest)
#include "HandOverUploadTest.moc"
