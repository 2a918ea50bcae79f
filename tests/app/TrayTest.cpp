// The tray under an X server with a fake StatusNotifierWatcher on a private session bus (run
// by ctest inside dbus-run-session and xvfb-run): the program registers one item whose
// exported menu holds the five commands, also when the watcher appears after it started.
#include <signal.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Answers on the session bus as the tray watcher: it always reports a registered host and records
// the service string of each item that registers.
class FakeWatcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

 public:
  // Read by the tests to count registrations and to find the item to query.
  QStringList registered;
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList items() const { return registered; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service) { registered << service; }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierHostRegistered();
};

namespace {

const char* const kWatcher = "org.kde.StatusNotifierWatcher";

bool registerWatcher(FakeWatcher& watcher) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The object is exported before the well-known name is claimed, and the name is only claimed if
  // the export worked.
  return bus.registerObject("/StatusNotifierWatcher", &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) &&
         bus.registerService(kWatcher);
}

void unregisterWatcher() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Releasing the name is what makes the watcher vanish from the bus; the object is removed too,
  // so the next registerWatcher can export it again.
  bus.unregisterService(kWatcher);
  bus.unregisterObject("/StatusNotifierWatcher");
}

// The labels of a dbusmenu layout node's children, in order.
QStringList childLabels(const QDBusArgument& node) {
  QStringList labels;
  int id = 0;
  QVariantMap properties;
  // A layout node is a structure of an id, a property map and an array of variants, each variant
  // holding a child node of the same shape.
  node.beginStructure();
  node >> id >> properties;
  node.beginArray();
  while (!node.atEnd()) {
    QDBusVariant child;
    node >> child;
    const QDBusArgument childNode = child.variant().value<QDBusArgument>();
    int childId = 0;
    QVariantMap childProperties;
    childNode.beginStructure();
    childNode >> childId >> childProperties;
    childNode.beginArray();
    // Grandchildren are read and dropped so that the child's array and structure can be closed in
    // balance.
    while (!childNode.atEnd()) {
      QDBusVariant ignored;
      childNode >> ignored;
    }
    childNode.endArray();
    childNode.endStructure();
    // Separators and items marked invisible are left out; an item without a visible property
    // counts as visible.
    if (childProperties.value("type").toString() != "separator" &&
        childProperties.value("visible", true).toBool()) {
      labels << childProperties.value("label").toString();
    }
  }
  node.endArray();
  node.endStructure();
  return labels;
}

QStringList menuLabels(const QString& itemService) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  QString service = itemService;
  QString path = "/StatusNotifierItem";
  // An item may register as a bare service name, which uses the default path, or as service
  // followed by its object path; the split is at the first slash.
  if (service.contains('/')) {  // "service/path"
    path = service.mid(service.indexOf('/'));
    service = service.left(service.indexOf('/'));
  }
  QDBusMessage get =
      QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
  get << QString("org.kde.StatusNotifierItem") << QString("Menu");
  const QDBusMessage menuReply = bus.call(get);
  if (menuReply.type() != QDBusMessage::ReplyMessage)
    return {"no Menu: " + menuReply.errorMessage()};
  const QDBusObjectPath menuPath =
      qvariant_cast<QDBusVariant>(menuReply.arguments().at(0)).variant().value<QDBusObjectPath>();
  QDBusMessage layout = QDBusMessage::createMethodCall(service, menuPath.path(),
                                                       "com.canonical.dbusmenu", "GetLayout");
  // Parent id 0 is the root, depth -1 asks for every level, and an empty list asks for all
  // properties.
  layout << 0 << -1 << QStringList();
  const QDBusMessage reply = bus.call(layout);
  if (reply.type() != QDBusMessage::ReplyMessage) return {"no layout: " + reply.errorMessage()};
  // The reply holds the revision first and the layout second.
  return childLabels(reply.arguments().at(1).value<QDBusArgument>());
}

class Program {
 public:
  explicit Program(const QString& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TESSARA_PRINT_EVENTS", "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    // The runtime directory is private to this test and is made owner-only below.
    env.insert("XDG_RUNTIME_DIR", root + "/run");
    env.insert("XDG_CONFIG_HOME", root + "/config");
    QDir().mkpath(root + "/run");
    QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    process_.setProcessEnvironment(env);
    // Standard output goes to the test's own, while standard error stays in a pipe so that err can
    // read the printed events.
    process_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process_.start(QString::fromLocal8Bit(qgetenv("TESSARA_APP_BINARY")),
                   {"--data-dir", root + "/data", "--no-keyring", "--autostart"});
    process_.waitForStarted(10000);
  }
  ~Program() {
    // terminate asks first; kill follows only if the program has not ended within 5 s.
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(5000);
  }
  QString err() {
    // Reading drains the pipe, so each call adds to what earlier calls saw and returns the whole
    // log so far.
    err_ += QString::fromUtf8(process_.readAllStandardError());
    return err_;
  }

 private:
  QProcess process_;
  QString err_;
};

const QStringList kFiveTexts = {"アプリを表示する", "接続設定を表示する", "Webページを開く",
                                "バージョン：v1.0.5.0", "終了する"};

}  // namespace

class TrayTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Without an X display or a session bus these tests cannot run and are skipped.
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !QDBusConnection::sessionBus().isConnected()) {
      QSKIP("needs an X server and a session bus (run through ctest)");
    }
  }
  void oneItemWithTheFiveCommands();
  void aWatcherThatComesLateStillGetsTheIcon();
  void aTrayGoneLongerThanTheGraceHandsOverToTheWindow();
};

void TrayTest::oneItemWithTheFiveCommands() {
  FakeWatcher watcher;
  QVERIFY(registerWatcher(watcher));
  QTemporaryDir root;
  Program program(root.path());
  QTRY_COMPARE_WITH_TIMEOUT(watcher.registered.size(), 1, 15000);
  // The extra half second checks that no second registration follows the first.
  QTest::qWait(500);
  QCOMPARE(watcher.registered.size(), 1);
  QCOMPARE(menuLabels(watcher.registered[0]), kFiveTexts);
  QVERIFY2(program.err().contains("status\ttray"), qPrintable(program.err()));
  unregisterWatcher();
}

void TrayTest::aWatcherThatComesLateStillGetsTheIcon() {
  FakeWatcher watcher;
  QTemporaryDir root;
  Program program(root.path());
  // The program runs for half a second with no watcher on the bus before one appears.
  QTest::qWait(500);
  QVERIFY(registerWatcher(watcher));
  QTRY_COMPARE_WITH_TIMEOUT(watcher.registered.size(), 1, 15000);
  QCOMPARE(menuLabels(watcher.registered[0]), kFiveTexts);
  unregisterWatcher();
}

void TrayTest::aTrayGoneLongerThanTheGraceHandsOverToTheWindow() {
  FakeWatcher watcher;
  QVERIFY(registerWatcher(watcher));
  QTemporaryDir root;
  Program program(root.path());
  QTRY_COMPARE_WITH_TIMEOUT(watcher.registered.size(), 1, 15000);

  // A panel that restarts within the grace changes nothing.
  unregisterWatcher();
  // One second is what the test takes as within the grace; half a second after the return there
  // must still be no status window event.
  QTest::qWait(1000);
  QVERIFY(registerWatcher(watcher));
  QTest::qWait(500);
  QVERIFY2(!program.err().contains("status\twindow"), qPrintable(program.err()));

  // Gone for longer: the status window takes over; back: the icon registers again.
  unregisterWatcher();
  QTRY_VERIFY_WITH_TIMEOUT(program.err().contains("status\twindow"), 15000);
  // Counting registrations before the watcher returns lets the test see a fresh one.
  const qsizetype before = watcher.registered.size();
  QVERIFY(registerWatcher(watcher));
  // The second tray event follows the one printed at start-up.
  QTRY_VERIFY_WITH_TIMEOUT(program.err().count("status\ttray") == 2, 15000);
  QTRY_VERIFY_WITH_TIMEOUT(watcher.registered.size() > before, 15000);
  unregisterWatcher();
}

QTEST_GUILESS_MAIN(TrayTest)
#include "TrayTest.moc"
