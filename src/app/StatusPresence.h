#pragma once
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

class QDBusServiceWatcher;
class StatusMenu;
class StatusWindow;

// Keeps the program reachable: the tray icon with the status menu where a tray exists,
// otherwise the status window, shown whenever none of the program's windows is. A tray that
// goes away for longer than a grace period hands over to the status window; one that comes
// back takes over again. Main thread only.
class StatusPresence : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kTrayGoneGrace{5000};

  StatusPresence(StatusMenu& menu, QObject* parent = nullptr);
  ~StatusPresence() override;

  // Makes the first tray call: call once the tray probe has answered.
  void start();
  void setIcon(const QIcon& icon);
  // The tray icon's tooltip (what runs); kept for a tray that comes later.
  void setToolTip(const QString& text);
  // Told with the paths dropped on the status window.
  void setDroppedHandler(std::function<void(const QStringList&)> dropped) {
    dropped_ = std::move(dropped);
  }
  void setTrayGoneGrace(std::chrono::milliseconds grace) { goneTimer_.setInterval(grace); }

  bool started() const { return started_; }
  bool usesTray() const { return trayIcon_ && !trayLost_; }
  QSystemTrayIcon* trayIcon() const { return trayIcon_; }
  StatusWindow* statusWindow() const;

  // Shows or hides the status window for the windows shown now (also runs on its own after a
  // window of the program is shown or hidden).
  void refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void trayGone();
  void trayBack();
  void scheduleRefresh();

  StatusMenu& menu_;
  QIcon icon_;
  QString toolTip_ = QStringLiteral("tessara");
  std::function<void(const QStringList&)> dropped_;
  QPointer<QSystemTrayIcon> trayIcon_;
  std::unique_ptr<StatusWindow> window_;
  QDBusServiceWatcher* watcher_ = nullptr;
  QTimer goneTimer_;
  bool started_ = false;
  bool trayLost_ = false;
  bool refreshScheduled_ = false;
};
