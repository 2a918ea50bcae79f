// Desktop notifications against a fake notification server on a private session bus (the test
// runs under dbus-run-session). The server answers on its own connection, so every call really
// crosses the bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include "app/DesktopNotifications.h"
#include "records/HistoryData.h"

namespace {

struct Notification {
  QString appName, appIcon, summary, body;
  QStringList actions;
  QVariantMap hints;
};

}  // namespace

class FakeNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  explicit FakeNotificationServer(const QDBusConnection& bus) : bus_(bus) {}
  bool start() {
    return bus_.registerObject(QString::fromLatin1(DesktopNotifications::kPath), this,
                               QDBusConnection::ExportAllSlots) &&
           bus_.registerService(QString::fromLatin1(DesktopNotifications::kService));
  }
  void click(uint id, const QString& action) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(DesktopNotifications::kPath),
        QString::fromLatin1(DesktopNotifications::kInterface), QStringLiteral("ActionInvoked"));
    signal << id << action;
    bus_.send(signal);
  }
  QList<Notification> received;

 public slots:
  uint Notify(const QString& appName, uint, const QString& appIcon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
    received.append({appName, appIcon, summary, body, actions, hints});
    return 40 + uint(received.size());
  }
  QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

 private:
  QDBusConnection bus_;
};

class DesktopNotificationsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(logDir_.isValid());
    QDir::setCurrent(logDir_.path());  // ORB.log goes there
  }

  // Two automatic runs end, one 未完了: one notification naming that folder, with the
  // program's desktop entry; clicking it asks for the backup state window.
  void aRunEndingIncompleteSendsOneNotificationAndItsClickActivates() {
    QDBusConnection serverBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-server"));
    QVERIFY2(serverBus.isConnected(), "no session bus: run the test under dbus-run-session");
    FakeNotificationServer server(serverBus);
    QVERIFY(server.start());

    DesktopNotifications notifications(QDBusConnection::sessionBus());
    QSignalSpy activated(&notifications, &DesktopNotifications::activated);
    HistoryData done, interrupted;
    done.setFromFolder("/home/user/文書");
    done.setStatus('1');
    interrupted.setFromFolder("/home/user/写真");
    interrupted.setStatus('2');
    interrupted.setErrorStatus('1');
    notifications.autobackupEnded(done);
    notifications.autobackupEnded(interrupted);
    QTRY_COMPARE(server.received.size(), 1);
    QTest::qWait(100);  // nothing more arrives
    QCOMPARE(server.received.size(), 1);
    const Notification& n = server.received.first();
    QCOMPARE(n.body, QStringLiteral("/home/user/写真"));
    QVERIFY(n.summary.contains(QStringLiteral("未完了(中断)")));
    QCOMPARE(n.appName, QStringLiteral("tessara"));
    QCOMPARE(n.appIcon, QStringLiteral("tessara"));
    QCOMPARE(n.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("tessara"));
    QVERIFY(n.actions.contains(QStringLiteral("default")));

    // Another program's notification (id 7) is clicked: not ours. Then ours (41).
    // The server's reply with our id went out before these signals, so it is read first.
    server.click(7, QStringLiteral("default"));
    server.click(41, QStringLiteral("default"));
    QTRY_COMPARE(activated.size(), 1);
    QTest::qWait(100);
    QCOMPARE(activated.size(), 1);
    serverBus.unregisterService(QString::fromLatin1(DesktopNotifications::kService));
  }

  void missedRunsCarriesThe8022Message() {
    QDBusConnection serverBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-server-2"));
    FakeNotificationServer server(serverBus);
    QVERIFY(server.start());
    DesktopNotifications notifications(QDBusConnection::sessionBus());
    notifications.missedRuns();
    QTRY_COMPARE(server.received.size(), 1);
    QVERIFY(server.received.first().body.contains(QStringLiteral("(MEPCZ301)")));
    serverBus.unregisterService(QString::fromLatin1(DesktopNotifications::kService));
  }

  // No notification service on the bus: the calls fail quietly, logged once.
  void withoutAServiceTheProgramGoesOn() {
    DesktopNotifications notifications(QDBusConnection::sessionBus());
    QSignalSpy activated(&notifications, &DesktopNotifications::activated);
    QVERIFY(notifications.notify(QStringLiteral("a"), QStringLiteral("b"), QString()));
    QVERIFY(notifications.notify(QStringLiteral("c"), QStringLiteral("d"), QString()));
    QFile log(QDir(logDir_.path()).filePath(QStringLiteral("ORB.log")));
    QTRY_VERIFY(log.exists());
    QTest::qWait(200);  // the second failure has come back too
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll().count("no desktop notification"), 1);
    QCOMPARE(activated.size(), 0);
  }

  // No session bus at all (a bare console, DBUS_SESSION_BUS_ADDRESS unusable).
  void withoutABusNothingIsSent() {
    DesktopNotifications notifications(QDBusConnection(QStringLiteral("never-connected")));
    QVERIFY(!notifications.notify(QStringLiteral("a"), QStringLiteral("b"), QString()));
    notifications.backupIncomplete(QStringLiteral("/x"), QStringLiteral("未完了"));
  }

 private:
  QTemporaryDir logDir_;
};

QTEST_GUILESS_MAIN(DesktopNotificationsTest)
#include "DesktopNotificationsTest.moc"
