#pragma once
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

class QDBusServiceWatcher;

// Waits, before the program's first tray call, until the panel's StatusNotifierWatcher is on
// the session bus or a grace period has passed: Qt decides once per process whether its tray
// goes over D-Bus, and a program that asks too early never gets a tray icon. Without a session
// bus it answers at once. `ready` runs once, on a later turn of the event loop. Main thread.
class TrayProbe : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
  static constexpr std::chrono::milliseconds kGrace{1000};
  static constexpr std::chrono::milliseconds kAutostartGrace{10000};

  explicit TrayProbe(QObject* parent = nullptr);
  void start(std::chrono::milliseconds grace, std::function<void(bool watcherSeen)> ready);

 private:
  void finish(bool watcherSeen);

  std::function<void(bool)> ready_;
  QTimer grace_;
  QDBusServiceWatcher* watcher_ = nullptr;
};
