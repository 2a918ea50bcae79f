/*
 * Answers the tray probe once. Whichever comes first wins: no session bus, the watcher service
 * already registered, its registration later, or the grace timer. finish ignores every call after
 * the first.
 */
#include "app/TrayProbe.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

TrayProbe::TrayProbe(QObject* parent) : QObject(parent) {
  grace_.setSingleShot(true);
  connect(&grace_, &QTimer::timeout, this, [this] { finish(false); });
}

void TrayProbe::start(std::chrono::milliseconds grace, std::function<void(bool)> ready) {
  ready_ = std::move(ready);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    // Deferring by a zero timer makes `ready` run on a later event loop turn, never inside start.
    QTimer::singleShot(0, this, [this] { finish(false); });
    return;
  }
  const QString service = QString::fromLatin1(kWatcherService);
  // The watch begins before the isServiceRegistered check, so a registration that happens between
  // the two is not missed.
  watcher_ = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForRegistration, this);
  connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { finish(true); });
  if (bus.interface() && bus.interface()->isServiceRegistered(service).value()) {
    QTimer::singleShot(0, this, [this] { finish(true); });
    return;
  }
  grace_.start(grace);
}

void TrayProbe::finish(bool watcherSeen) {
  if (!ready_) return;
  grace_.stop();
  if (watcher_) watcher_->disconnect(this);
  // ready_ is moved out and cleared before the call, so a finish reached from inside `ready`
  // returns at the guard.
  auto ready = std::move(ready_);
  ready_ = nullptr;
  ready(watcherSeen);
}
