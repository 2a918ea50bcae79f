/*
 * Serialises the hand-over message into a length-prefixed frame, parses it back, and derives and
 * prepares the per-user socket location. encode builds the body first so that the outer 4-byte
 * length can be computed from it. decode tells the caller through used whether to wait for more
 * bytes (0), drop the connection (-1) or consume that many bytes.
 */
#include "app/InstanceMessage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QtEndian>

namespace {
void appendU32(QByteArray& out, quint32 value) {
  char bytes[4];
  qToBigEndian(value, bytes);
  out.append(bytes, 4);
}
quint32 readU32(const QByteArray& in, qsizetype at) {
  return qFromBigEndian<quint32>(in.constData() + at);
}
}  // namespace

QByteArray InstanceMessage::encode() const {
  QByteArray body;
  body.append(static_cast<char>(kVersion));
  body.append(static_cast<char>(kind));
  // Only Open carries paths; every other kind encodes a count of 0, even if paths were filled.
  const QStringList& list = kind == Kind::Open ? paths : QStringList();
  appendU32(body, static_cast<quint32>(list.size()));
  for (const QString& path : list) {
    const QByteArray utf8 = path.toUtf8();
    appendU32(body, static_cast<quint32>(utf8.size()));
    body.append(utf8);
  }
  QByteArray out;
  // The prefix counts the body, not itself: a Reopen body is 1+1+4 = 6 bytes, so the frame is 10
  // bytes.
  appendU32(out, static_cast<quint32>(body.size()));
  out.append(body);
  return out;
}

std::optional<InstanceMessage> InstanceMessage::decode(const QByteArray& bytes, qsizetype& used) {
  used = 0;
  if (bytes.size() < 4) return std::nullopt;
  const quint32 length = readU32(bytes, 0);
  // 6 is the smallest possible body (version, kind, count). A length outside 6..kMaxLength is
  // rejected at once, so the reader never waits for bytes that could not form a message.
  if (length < 6 || length > kMaxLength) {
    used = -1;
    return std::nullopt;
  }
  if (bytes.size() < 4 + static_cast<qsizetype>(length)) return std::nullopt;
  const QByteArray body = bytes.mid(4, length);
  // The whole frame is present from here, so any failure below is final; used changes from -1 only
  // once every check passes.
  used = -1;
  if (static_cast<unsigned char>(body[0]) != kVersion) return std::nullopt;
  const auto kind = static_cast<unsigned char>(body[1]);
  if (kind < 1 || kind > 3) return std::nullopt;
  InstanceMessage message;
  message.kind = static_cast<Kind>(kind);
  const quint32 count = readU32(body, 2);
  qsizetype at = 6;
  // Each length and path is checked against the remaining body before it is read, so a count
  // larger than the paths present fails instead of reading past the end.
  for (quint32 i = 0; i < count; ++i) {
    if (body.size() - at < 4) return std::nullopt;
    const quint32 size = readU32(body, at);
    at += 4;
    if (body.size() - at < static_cast<qsizetype>(size)) return std::nullopt;
    message.paths << QString::fromUtf8(body.constData() + at, size);
    at += size;
  }
  // Trailing bytes inside the declared body make the frame invalid rather than being ignored.
  if (at != body.size()) return std::nullopt;
  used = 4 + static_cast<qsizetype>(length);
  return message;
}

QString InstanceMessage::socketPath(const QString& dataDir) {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (runtime.isEmpty() || !runtime.startsWith('/')) return {};
  // The first 16 hex digits of the SHA-256 of dataDir give one socket per data directory, so
  // programs working in different directories never hand over to each other.
  const QByteArray digest =
      QCryptographicHash::hash(dataDir.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return QString::fromLocal8Bit(runtime) + QStringLiteral("/tessara/instance-") +
         QString::fromLatin1(digest) + QStringLiteral(".sock");
}

bool InstanceMessage::prepareSocketDir(const QString& socketPath) {
  const QByteArray dir = QFileInfo(socketPath).absolutePath().toLocal8Bit();
  if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat is used so that a symbolic link at this path fails the S_ISDIR test instead of being
  // followed; the owner must also be the current user.
  if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    return false;
  }
  // chmod runs only when some group or other bit is set, and it removes all of them.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.constData(), 0700) != 0) return false;
  return true;
}
