#pragma once
#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

class HistoryData;
class QDBusPendingCallWatcher;

// Desktop notifications through org.freedesktop.Notifications, so that a user whose tray is
// hidden still learns that an automatic backup ended 未完了 or that runs were missed. The
// program's own alerts stay; a notification is one more way to learn of the same thing.
// Calls never wait: without a bus or a notification service nothing is shown and the program
// goes on (the failure is logged once). Clicking a notification emits activated().
// Main thread only.
class DesktopNotifications : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kService = "org.freedesktop.Notifications";
  static constexpr const char* kPath = "/org/freedesktop/Notifications";
  static constexpr const char* kInterface = "org.freedesktop.Notifications";
  // The desktop entry's id without ".desktop": the server shows the program's name and icon.
  static constexpr const char* kDesktopEntry = "tessara";

  explicit DesktopNotifications(const QDBusConnection& bus, QObject* parent = nullptr);

  // An automatic backup run ended (RunHost::autobackupEnded): one notification naming the
  // folder when it did not complete; nothing when it did.
  void autobackupEnded(const HistoryData& record);
  // An automatic backup of `folder` ended with `statusText` (e.g. "未完了(中断)").
  void backupIncomplete(const QString& folder, const QString& statusText);
  // Runs missed or interrupted while the program was not running (found at login, 8022).
  void missedRuns();

  // One notification; false when there is no bus to send it on.
  bool notify(const QString& summary, const QString& body, const QString& category);

 signals:
  // The user clicked one of this program's notifications: show the backup state window.
  void activated();

 private slots:
  void onActionInvoked(uint id, const QString& actionKey);
  void onNotificationClosed(uint id, uint reason);

 private:
  void onNotifyFinished(QDBusPendingCallWatcher* watcher);

  QDBusConnection bus_;
  QSet<uint> shown_;  // ids the server gave this program's notifications
  bool failureLogged_ = false;
};
