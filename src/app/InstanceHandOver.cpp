/*
 * Client half of the single-instance hand-over: connects to the running program's local socket,
 * retrying every 50 ms, then sends one encoded message and reads the one-byte acknowledgement, all
 * under a single deadline.
 */
#include "app/InstanceHandOver.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

bool handOverToRunning(const QString& socketPath, const InstanceMessage& message,
                       std::chrono::milliseconds limit) {
  if (socketPath.isEmpty()) return false;
  QDeadlineTimer deadline(limit);
  QLocalSocket socket;
  while (true) {
    socket.connectToServer(socketPath);
    // Every wait draws on the same deadline, so connecting, writing and reading together stay
    // within limit; with 2000 ms and 1900 ms spent connecting, the write gets 100 ms.
    if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) break;
    socket.abort();
    if (deadline.hasExpired()) return false;
    QThread::msleep(50);
  }
  socket.write(message.encode());
  if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return false;
  while (socket.bytesAvailable() < 1) {
    if (deadline.hasExpired()) return false;
    if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) return false;
  }
  char ack = 0;
  return socket.read(&ack, 1) == 1 && ack == InstanceMessage::kAck;
}
