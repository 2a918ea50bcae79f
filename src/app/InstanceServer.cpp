/*
 * Server half of the hand-over. accept gives each incoming connection its own buffer, a 2-second
 * abort timer and a readyRead handler that collects bytes until decode yields a whole message. The
 * handler then filters the paths, writes the acknowledgement and disconnects. Only on a later
 * event-loop turn does it pass the message to the callback that listen stored.
 */
#include "app/InstanceServer.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include "foundation/Log.h"

namespace {
// A start that sends nothing whole within this time is dropped.
constexpr int kReadLimitMs = 2000;
}  // namespace

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {
  // UserAccessOption limits the socket created by listen to the current user.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

InstanceServer::~InstanceServer() { close(); }

bool InstanceServer::listen(const QString& socketPath,
                            std::function<void(const InstanceMessage&)> received) {
  if (socketPath.isEmpty() || !InstanceMessage::prepareSocketDir(socketPath)) return false;
  received_ = std::move(received);
  // Removes a leftover socket file so that listen does not fail on it; this relies on the caller
  // holding the instance lock.
  QLocalServer::removeServer(socketPath);
  if (!server_.listen(socketPath)) {
    Log::writeErrorLog("InstanceServer", "listen", __LINE__,
                       server_.errorString().toUtf8().constData());
    return false;
  }
  // Owner read and write only, whatever the listening side made of it.
  QFile::setPermissions(socketPath, QFile::ReadOwner | QFile::WriteOwner);
  return true;
}

void InstanceServer::close() {
  if (server_.isListening()) server_.close();
}

QStringList InstanceServer::checkedPaths(const QStringList& paths) {
  QStringList out;
  for (const QString& path : paths) {
    // Relative or missing paths are dropped one at a time; the paths that are kept stay in their
    // order.
    if (path.startsWith(QLatin1Char('/')) && QFileInfo::exists(path)) {
      out << path;
    } else {
      Log::writeErrorLog("InstanceServer", "checkedPaths", __LINE__,
                         "a path handed over is not absolute or does not exist");
    }
  }
  return out;
}

void InstanceServer::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    // The socket deletes itself once disconnected, so the timer and the handler hold a QPointer
    // and check it before each use.
    QPointer<QLocalSocket> guard(socket);
    // Shared so that the buffer lives as long as the handler that copies it, across any number of
    // readyRead calls.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Parented to the socket, so the timer goes with it; a client that is still connected after
    // kReadLimitMs is aborted.
    QTimer::singleShot(kReadLimitMs, socket, [guard] {
      if (guard) guard->abort();
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, guard, buffer] {
      if (!guard) return;
      buffer->append(guard->readAll());
      qsizetype used = 0;
      std::optional<InstanceMessage> message = InstanceMessage::decode(*buffer, used);
      // Negative used means these bytes can never become a message; aborting without an
      // acknowledgement makes the sender's wait fail.
      if (used < 0) {
        guard->abort();
        return;
      }
      if (!message) return;
      message->paths = checkedPaths(message->paths);
      guard->write(QByteArray(1, InstanceMessage::kAck));
      guard->flush();
      guard->disconnectFromServer();
      // The hand-over runs on a turn of its own, after the start has its answer.
      QTimer::singleShot(0, this, [this, m = *message] {
        if (received_) received_(m);
      });
    });
  }
}
