/*
 * Sends desktop notifications over D-Bus and routes the user's clicks back to this program.
 * notify() makes an asynchronous Notify call. onNotifyFinished then records the id the server
 * returns in shown_, or logs the first failure only. The constructor subscribes to the server's
 * ActionInvoked and NotificationClosed signals. A default action on a recorded id emits
 * activated(), and a close drops the id. autobackupEnded, backupIncomplete and missedRuns only
 * choose the summary, body and category.
 */
#include "app/DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "records/HistoryData.h"
#include "runs/StatusLabelText.h"

namespace {
// The notification server's own time-out.
constexpr int kServerDefaultTimeout = -1;
// Urgency 1 is normal on the notification protocol. The value is sent as a byte, hence uchar.
constexpr uchar kUrgencyNormal = 1;
}  // namespace

DesktopNotifications::DesktopNotifications(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {
  // Without a connection no signals are subscribed, and notify() later returns false.
  if (!bus_.isConnected()) return;
  bus_.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
               QString::fromLatin1(kInterface), QStringLiteral("ActionInvoked"), this,
               SLOT(onActionInvoked(uint, QString)));
  bus_.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
               QString::fromLatin1(kInterface), QStringLiteral("NotificationClosed"), this,
               SLOT(onNotificationClosed(uint, uint)));
}

void DesktopNotifications::autobackupEnded(const HistoryData& record) {
  // Only status '2' raises a notification; any other status returns quietly.
  if (record.getStatus() != '2') return;
  backupIncomplete(QString::fromStdString(record.getFromFolder()),
                   QString::fromStdString(StatusLabelText::historyText(record)));
}

void DesktopNotifications::backupIncomplete(const QString& folder, const QString& statusText) {
  notify(QStringLiteral("自動バックアップ %1").arg(statusText), folder,
         QStringLiteral("transfer.error"));
}

void DesktopNotifications::missedRuns() {
  // The body is the text for error 8022; the summary is just the program name.
  notify(QStringLiteral("tessara"), QString::fromUtf8(Error::getErrorMessage(8022)),
         QStringLiteral("transfer"));
}

bool DesktopNotifications::notify(const QString& summary, const QString& body,
                                  const QString& category) {
  if (!bus_.isConnected()) return false;
  QDBusMessage call =
      QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                     QString::fromLatin1(kInterface), QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopEntry));
  hints.insert(QStringLiteral("category"), category);
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kUrgencyNormal));
  // "default" is the click on the notification itself.
  const QStringList actions = {QStringLiteral("default"), QStringLiteral("自動バックアップ状況")};
  // The arguments follow Notify's order: app name, replaces-id 0 for a new notification, icon,
  // summary, body, actions as key/label pairs, hints and timeout.
  call << QStringLiteral("tessara") << uint(0) << QStringLiteral("tessara") << summary << body
       << actions << hints << kServerDefaultTimeout;
  // The call returns at once. The watcher is parented to this object and deletes itself after it
  // reports.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          &DesktopNotifications::onNotifyFinished);
  return true;
}

void DesktopNotifications::onNotifyFinished(QDBusPendingCallWatcher* watcher) {
  watcher->deleteLater();
  const QDBusPendingReply<uint> reply = *watcher;
  // failureLogged_ is per object, so repeated failures after the first reach neither the log nor
  // the user.
  if (reply.isError()) {
    // No notification service (or a broken one): the alerts still tell the user.
    if (!failureLogged_) {
      failureLogged_ = true;
      Log::writeErrorLog(__FILE__, "DesktopNotifications::notify", __LINE__,
                         "no desktop notification", reply.error().name().toUtf8().constData());
    }
    return;
  }
  // An id is recorded only when the reply arrives; an action for it that comes earlier is ignored.
  shown_.insert(reply.value());
}

void DesktopNotifications::onActionInvoked(uint id, const QString& actionKey) {
  // The server sends every program's actions to every listener: only ours count.
  if (!shown_.contains(id) || actionKey != QLatin1String("default")) return;
  emit activated();
}

// The close reason is ignored: any close forgets the id, so shown_ does not keep growing.
void DesktopNotifications::onNotificationClosed(uint id, uint) { shown_.remove(id); }
