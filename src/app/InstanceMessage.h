#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// What a second start of the program tells the running one over the per-user socket. On the
// wire: a 4-byte big-endian length of the rest, then the version (1 byte), the kind (1 byte),
// a 4-byte big-endian path count and each path as a 4-byte big-endian length and UTF-8 bytes.
// The running one answers with the one byte kAck.
struct InstanceMessage {
  enum class Kind : unsigned char { Open = 1, Reopen = 2, UploadWindow = 3 };
  static constexpr unsigned char kVersion = 1;
  static constexpr char kAck = 'A';
  static constexpr quint32 kMaxLength = 1u << 20;

  Kind kind = Kind::Reopen;
  QStringList paths;  // Open only

  QByteArray encode() const;
  // A whole message at the start of `bytes`: the message and `used` set to its size. Empty
  // when more bytes are needed (`used` 0) or the bytes are no message (`used` -1).
  static std::optional<InstanceMessage> decode(const QByteArray& bytes, qsizetype& used);

  // The socket of the program that works in `dataDir`: in $XDG_RUNTIME_DIR/tessara/, named
  // after the data directory. Empty without $XDG_RUNTIME_DIR (no hand-over then).
  static QString socketPath(const QString& dataDir);
  // Makes $XDG_RUNTIME_DIR/tessara (0700, ours, not a link). False when it is unsafe or fails.
  static bool prepareSocketDir(const QString& socketPath);
};
