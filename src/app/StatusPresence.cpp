/*
 * Keeps the program reachable as a tray icon, or as the status window when no tray exists or the
 * tray host has gone. start builds the window and, when a tray is available, the icon with the
 * shared menu and a session-bus watcher. When the watched service unregisters, a grace timer
 * starts that leads to trayGone; when it registers, trayBack runs. An application-wide event
 * filter turns the show and hide of the program's windows into one deferred refresh. Icon and
 * tooltip are stored so that objects made later get them.
 */
#include "app/StatusPresence.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QEvent>

#include "app/PrintingAlertPresenter.h"
#include "app/StatusMenu.h"
#include "app/StatusWindow.h"
#include "app/TrayProbe.h"
#include "ui/ORBWindowController.h"

StatusPresence::StatusPresence(StatusMenu& menu, QObject* parent) : QObject(parent), menu_(menu) {
  // A single grace period: if the watched service registers again before it runs out, trayBack
  // stops the timer and the tray is never counted as lost.
  goneTimer_.setSingleShot(true);
  goneTimer_.setInterval(kTrayGoneGrace);
  connect(&goneTimer_, &QTimer::timeout, this, &StatusPresence::trayGone);
}

StatusPresence::~StatusPresence() {
  if (qApp) qApp->removeEventFilter(this);
  delete trayIcon_.data();
}

StatusWindow* StatusPresence::statusWindow() const { return window_.get(); }

void StatusPresence::setIcon(const QIcon& icon) {
  icon_ = icon;
  if (trayIcon_) trayIcon_->setIcon(icon);
  if (window_) window_->setWindowIcon(icon);
}

void StatusPresence::setToolTip(const QString& text) {
  toolTip_ = text;
  if (trayIcon_) trayIcon_->setToolTip(text);
  if (window_) window_->setToolTip(text);
}

void StatusPresence::start() {
  // Runs once; later calls return at once.
  if (started_) return;
  started_ = true;
  window_ = std::make_unique<StatusWindow>(menu_);
  window_->setWindowIcon(icon_);
  window_->setDroppedEvent([this](const QStringList& paths) {
    if (dropped_) dropped_(paths);
  });
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    trayIcon_ = new QSystemTrayIcon(icon_, this);
    trayIcon_->setToolTip(toolTip_);
    trayIcon_->setContextMenu(menu_.menu());
    connect(trayIcon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
              // A plain click on the icon acts like the menu's show command; other activations
              // leave the context menu to Qt.
              if (reason == QSystemTrayIcon::Trigger) emit menu_.triggered(StatusMenu::ShowApp);
            });
    trayIcon_->show();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
      watcher_ = new QDBusServiceWatcher(
          QString::fromLatin1(TrayProbe::kWatcherService), bus,
          QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
          this);
      connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
              [this] { goneTimer_.start(); });
      connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, &StatusPresence::trayBack);
    }
  }
  // Installed for the whole application, so Show and Hide events of every controller window reach
  // eventFilter.
  qApp->installEventFilter(this);
  PrintingAlertPresenter::printEvent("status", trayIcon_ ? "tray" : "window");
  refresh();
}

void StatusPresence::trayGone() {
  trayLost_ = true;
  PrintingAlertPresenter::printEvent("status", "window");
  refresh();
}

void StatusPresence::trayBack() {
  goneTimer_.stop();
  // Only a tray that trayGone marked lost is shown again; a quick re-registration within the grace
  // period only stops the timer.
  if (!trayLost_) return;
  trayLost_ = false;
  // Showing again registers the item with the new watcher.
  trayIcon_->hide();
  trayIcon_->show();
  PrintingAlertPresenter::printEvent("status", "tray");
  refresh();
}

bool StatusPresence::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::Show || type == QEvent::Hide) &&
      qobject_cast<ORBWindowController*>(watched)) {
    scheduleRefresh();
  }
  return QObject::eventFilter(watched, event);
}

void StatusPresence::scheduleRefresh() {
  // Many show and hide events in one turn of the event loop lead to a single refresh.
  if (refreshScheduled_) return;
  refreshScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    refreshScheduled_ = false;
    refresh();
  });
}

void StatusPresence::refresh() {
  if (!window_) return;
  // While usesTray() holds, the status window stays hidden.
  if (usesTray()) {
    window_->hide();
    return;
  }
  // Any visible controller window hides the status window unless it is minimized. With none
  // visible, a hidden status window is shown, so the program always keeps one window on screen.
  bool otherShown = false;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && qobject_cast<ORBWindowController*>(w)) otherShown = true;
  }
  if (otherShown) {
    if (!window_->isMinimized()) window_->hide();
  } else if (window_->isHidden()) {
    window_->show();
  }
}
