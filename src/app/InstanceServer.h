#pragma once
#include <QLocalServer>
#include <QObject>
#include <functional>

#include "app/InstanceMessage.h"

// The running program's end of the per-user socket: takes the messages of later starts,
// acknowledges each whole message with one byte and passes it on, its paths already checked
// (absolute, existing; others are dropped and logged). Main thread only.
class InstanceServer : public QObject {
  Q_OBJECT

 public:
  explicit InstanceServer(QObject* parent = nullptr);
  ~InstanceServer() override;

  // Listens on `socketPath` (0600 in a 0700 directory). The caller holds the instance lock, so
  // a socket file left there belongs to nobody. False when it cannot listen.
  bool listen(const QString& socketPath, std::function<void(const InstanceMessage&)> received);
  void close();

  // The paths of `paths` that are absolute and exist.
  static QStringList checkedPaths(const QStringList& paths);

 private:
  void accept();

  QLocalServer server_;
  std::function<void(const InstanceMessage&)> received_;
};
