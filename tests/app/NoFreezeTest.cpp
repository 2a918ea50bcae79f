// Against tessara-server: a session check that the service answers only after 3 s runs as a
// background job, and the main thread keeps turning meanwhile.
#include <QTest>
#include <QTimer>

#include "AppTestSupport.h"
#include "E2eSupport.h"
#include "serviceclient/ApiAccountService.h"
#include "serviceclient/ServiceConfig.h"

class NoFreezeTest : public QObject {
  Q_OBJECT

 private slots:
  void aSlowSessionCheckLeavesTheMainThreadFree();
};

void NoFreezeTest::aSlowSessionCheckLeavesTheMainThreadFree() {
  const std::string root = makeTempDir("tessara-nofreeze");
  TestServer server(root, "GET /service/orb/login * delay 3000\n");
  QVERIFY2(server.ok(), server.error().c_str());
  ServiceConfig::setActive(server.serviceConfig());

  const std::string dataDir = root + "/client";
  std::filesystem::create_directories(dataDir);
  ApiAccountService api(dataDir, nullptr);
  AppFixture f(&api);
  QCOMPARE(f.app->execute(), 0);
  f.settle();
  LoginData session;
  QCOMPARE(api.login(session, TestServer::kLogin, TestServer::kPassword), 0);
  LoginData::copy(&f.app->loginData(), &session);

  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(50);
  int answer = -1;
  f.app->checkLoginAsync([&](bool valid) { answer = valid ? 1 : 0; });
  QCOMPARE(answer, -1);  // the caller goes on at once
  QTRY_VERIFY_WITH_TIMEOUT(answer != -1, 30000);
  timer.stop();
  QCOMPARE(answer, 1);
  // The service took 3 s; the timer kept firing all along.
  QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
  ServiceConfig::setActive(ServiceConfig());
}

QTEST_MAIN(NoFreezeTest)
#include "NoFreezeTest.moc"
