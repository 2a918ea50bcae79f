#pragma once
// The desktop program as a child process with its own data, configuration and runtime
// directories. It prints its alerts and events (TESSARA_PRINT_EVENTS=1) and answers each alert
// with its default, so no screen is needed.
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "foundation/Error.h"

namespace app_test {

inline QString binary() { return QString::fromLocal8Bit(qgetenv("TESSARA_APP_BINARY")); }

inline QString alertLine(int code) {
  return QStringLiteral("alert\tエラー\t") + QString::fromUtf8(Error::getErrorMessage(code));
}

// One run of the program with its own data, configuration and runtime directories.
class Program {
 public:
  Program(const QString& root, const QString& dataDir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TESSARA_PRINT_EVENTS", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    env.insert("XDG_RUNTIME_DIR", root + "/run");
    env.insert("XDG_CONFIG_HOME", root + "/config");
    QDir().mkpath(root + "/run");
    QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(root);
    dataDir_ = dataDir;
  }
  ~Program() {
    if (process_.state() != QProcess::NotRunning) {
      ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  void start(const QStringList& args = {}) {
    process_.start(binary(), QStringList{"--data-dir", dataDir_, "--no-keyring"} + args);
    QVERIFY(process_.waitForStarted(10000));
  }
  // Waits until the program's error output has a line starting with `prefix`.
  bool waitFor(const QString& prefix, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      if (has(prefix)) return true;
      if (process_.state() == QProcess::NotRunning) return has(prefix);
      process_.waitForReadyRead(100);
    }
    return has(prefix);
  }
  bool has(const QString& prefix) {
    err_ += QString::fromUtf8(process_.readAllStandardError());
    // At the start of a line; the text may go on over several lines.
    return err_.startsWith(prefix) || err_.contains(QLatin1Char('\n') + prefix);
  }
  QString err() {
    has(QStringLiteral("\x01"));
    return err_;
  }
  int finish(int ms = 15000) {
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(ms)) return -100;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -200;
  }
  bool running() const { return process_.state() != QProcess::NotRunning; }
  qint64 pid() const { return process_.processId(); }

 private:
  QProcess process_;
  QString dataDir_;
  QString err_;
};

}  // namespace app_test
