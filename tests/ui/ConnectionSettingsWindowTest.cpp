/*
 * Drives the connection settings window through its named child widgets and checks what it shows,
 * which proxy fields it enables, when Apply is allowed and what reaches disk. Each test builds a
 * Fixture that owns a fake host, hands the window its records and watches it close. Apply runs the
 * host's queued jobs before anything is checked. reload() then reads the settings file back from
 * the working directory, so a check can tell what was written apart from what the window only
 * holds in memory.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "ui/ORBConnectionSettingsWindowController.h"
#include "ui/WindowTestSupport.h"

using namespace ui_test;

namespace {

// Member order matters: records is built from host, so host must be declared first, and the window
// is created only after both exist.
struct Fixture {
  FakeAppHost host;
  Records records{host};
  Closing closing;
  QPointer<ORBConnectionSettingsWindowController> window;

  Fixture() {
    window = new ORBConnectionSettingsWindowController(host);
    records.handTo(*window);
    closing.watch(*window);
  }
  // QPointer turns null once the window is destroyed, so this delete does nothing if the window
  // already went away.
  ~Fixture() { delete window.data(); }
  template <typename T>
  T* get(const char* name) {
    return child<T>(window, name);
  }
  // The given-proxy radio is clicked first because the proxy fields are disabled under the other
  // choices. The port goes in as key presses so the window's digit filter sees each key.
  void fillProxy(const QString& address, const QString& port) {
    clickIndicator(get<QRadioButton>("rdoProxyFlgProxy"));
    typeText(get<QLineEdit>("txtProxyAddress"), address);
    QTest::keyClicks(get<QLineEdit>("txtProxyPort"), port);
  }
  // FakeAppHost keeps jobs queued until finishJobs, so any save the click hands to the host runs
  // here. processEvents then delivers posted events, such as a close, before the test looks.
  void apply() {
    QTest::mouseClick(get<QPushButton>("btnApply"), Qt::LeftButton);
    host.finishJobs();
    QCoreApplication::processEvents();
  }
};

// Reads a fresh ConnectSettings from the working directory, independent of the records the window
// was given.
ConnectSettings reload() {
  ConnectSettings loaded(QDir::currentPath().toStdString());
  loaded.load();
  return loaded;
}

}  // namespace

class ConnectionSettingsWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void opensWithTheStoredValues_data() {
    QTest::addColumn<char>("flag");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<bool>("fieldsEnabled");
    QTest::newRow("direct") << '1' << "rdoProxyFlgDirect" << false;
    QTest::newRow("computer's") << '2' << "rdoProxyFlgPreconfg" << false;
    QTest::newRow("given here") << '3' << "rdoProxyFlgProxy" << true;
    // A flag outside '1' to '3', such as '7', falls back to showing Direct with the fields
    // disabled.
    QTest::newRow("unknown flag shows as direct") << '7' << "rdoProxyFlgDirect" << false;
  }
  void opensWithTheStoredValues() {
    QFETCH(char, flag);
    QFETCH(QString, checked);
    QFETCH(bool, fieldsEnabled);
    Fixture f;
    f.records.connect.setProxyFlg(flag);
    f.records.connect.setProxyAddress("proxy.example");
    f.records.connect.setProxyPort("3128");
    f.records.connect.setProxyUsername("山田");
    f.records.connect.setProxyPassword("secret");
    f.window->showSelf();
    QVERIFY(child<QRadioButton>(f.window, checked.toLatin1().constData())->isChecked());
    for (const char* name :
         {"txtProxyAddress", "txtProxyPort", "txtProxyUsername", "txtProxyPassword"})
      QCOMPARE(f.get<QLineEdit>(name)->isEnabled(), fieldsEnabled);
    QCOMPARE(f.get<QLineEdit>("txtProxyUsername")->text(), QStringLiteral("山田"));
    QVERIFY(f.get<QPushButton>("btnApply")->isEnabled());
  }

  void portFieldKeepsDigits() {
    Fixture f;
    f.window->showSelf();
    clickIndicator(f.get<QRadioButton>("rdoProxyFlgProxy"));
    // "8a0" loses the letter and becomes "80". Then "８x1" drops both the full-width eight and the
    // x, leaving "801", so only ASCII digits are kept.
    QTest::keyClicks(f.get<QLineEdit>("txtProxyPort"), "8a0");
    QCOMPARE(f.get<QLineEdit>("txtProxyPort")->text(), QStringLiteral("80"));
    typeText(f.get<QLineEdit>("txtProxyPort"), QStringLiteral("８x1"));  // full-width 8
    QCOMPARE(f.get<QLineEdit>("txtProxyPort")->text(), QStringLiteral("801"));
  }

  void applyChecksThePort_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("shown");
    // The accepted range runs from 0 to 65535. 65536 and above produce exactly one error:8010, the
    // window stays open and nothing is saved.
    QTest::newRow("65535") << "65535"
                           << "";
    QTest::newRow("0") << "0"
                       << "";
    QTest::newRow("65536") << "65536"
                           << "error:8010";
    QTest::newRow("99999999") << "99999999"
                              << "error:8010";
  }
  void applyChecksThePort() {
    QFETCH(QString, port);
    QFETCH(QString, shown);
    Fixture f;
    f.window->showSelf();
    f.fillProxy(QStringLiteral("proxy.example"), port);
    f.apply();
    if (shown.isEmpty()) {
      QVERIFY(f.host.fakeAlerts.shown.empty());
      QVERIFY(f.closing.closed);
      QCOMPARE(reload().getProxyPort(), port.toStdString());
      QCOMPARE(f.records.connect.getProxyPort(), port.toStdString());
    } else {
      QCOMPARE(f.host.fakeAlerts.shown, std::vector<std::string>{shown.toStdString()});
      QVERIFY(!f.closing.closed);
      QCOMPARE(reload().getProxyFlg(), '1');  // nothing written
    }
  }

  // Under a given proxy, Apply needs both an address and a port. Direct and the computer's setting
  // need neither.
  void applyNeedsAddressAndPortForAGivenProxy() {
    Fixture f;
    f.window->showSelf();
    auto* apply = f.get<QPushButton>("btnApply");
    QVERIFY(apply->isEnabled());  // direct
    clickIndicator(f.get<QRadioButton>("rdoProxyFlgProxy"));
    QVERIFY(!apply->isEnabled());
    QTest::keyClicks(f.get<QLineEdit>("txtProxyPort"), "8080");
    QVERIFY(!apply->isEnabled());  // the address is still empty
    typeText(f.get<QLineEdit>("txtProxyAddress"), QStringLiteral("proxy"));
    QVERIFY(apply->isEnabled());
    clickIndicator(f.get<QRadioButton>("rdoProxyFlgPreconfg"));
    QVERIFY(apply->isEnabled());
  }

  // Choosing Direct disables the proxy fields but keeps their text, and the save writes those
  // values alongside flag '1'.
  void switchingBackToDirectKeepsTheProxyValues() {
    Fixture f;
    f.window->showSelf();
    f.fillProxy(QStringLiteral("proxy.example"), QStringLiteral("3128"));
    typeText(f.get<QLineEdit>("txtProxyUsername"), QStringLiteral("user"));
    clickIndicator(f.get<QRadioButton>("rdoProxyFlgDirect"));
    QVERIFY(!f.get<QLineEdit>("txtProxyAddress")->isEnabled());
    QCOMPARE(f.get<QLineEdit>("txtProxyAddress")->text(), QStringLiteral("proxy.example"));
    f.apply();
    QVERIFY(f.closing.closed);
    const ConnectSettings saved = reload();
    QCOMPARE(saved.getProxyFlg(), '1');
    QCOMPARE(saved.getProxyAddress(), std::string("proxy.example"));
    QCOMPARE(saved.getProxyPort(), std::string("3128"));
    QCOMPARE(saved.getProxyUsername(), std::string("user"));
  }

  void saveErrorKeepsTheWindow() {
    Fixture f;
    // A directory where the file should be: the save cannot replace it.
    QDir(QDir::currentPath()).mkpath(QString::fromLatin1(ConnectSettings::kFileName));
    QDir(QDir::currentPath() + "/" + ConnectSettings::kFileName).mkpath("x");
    f.window->showSelf();
    f.apply();
    // A failed save shows one alert, leaves the window open and enables Apply again so the user
    // can retry.
    QCOMPARE(f.host.fakeAlerts.shown.size(), std::size_t(1));
    QVERIFY(!f.closing.closed);
    QVERIFY(f.window->isVisible());
    QVERIFY(f.get<QPushButton>("btnApply")->isEnabled());
  }

  void cancelWritesNothing() {
    Fixture f;
    f.window->showSelf();
    f.fillProxy(QStringLiteral("proxy.example"), QStringLiteral("3128"));
    QTest::mouseClick(f.get<QPushButton>("btnCancel"), Qt::LeftButton);
    QVERIFY(f.closing.closed);
    // After Cancel, the records still hold the default flag and the file has no proxy address.
    QCOMPARE(f.records.connect.getProxyFlg(), '1');
    QCOMPARE(reload().getProxyAddress(), std::string());
  }

  void tabOrder() {
    Fixture f;
    f.window->showSelf();
    // Filling the proxy makes its radio the checked one, so it is the group's Tab stop and the
    // unchecked radios come last.
    f.fillProxy(QStringLiteral("p"), QStringLiteral("1"));
    // Radio buttons of one group take one Tab stop: the checked one.
    QCOMPARE(ui_test::tabOrder(f.get<QWidget>("rdoProxyFlgProxy")),
             (QStringList{"rdoProxyFlgProxy", "txtProxyAddress", "txtProxyPort", "txtProxyUsername",
                          "txtProxyPassword", "btnCancel", "btnApply", "rdoProxyFlgDirect",
                          "rdoProxyFlgPreconfg"}));
  }
};

QTEST_MAIN(ConnectionSettingsWindowTest)
#include "ConnectionSettingsWindowTest.moc"
