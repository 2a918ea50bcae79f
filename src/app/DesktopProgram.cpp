/*
 * Runs the desktop program from start to exit. It sets the application identity and font, parses
 * options, enters the data directory, loads the service configuration and then takes the instance
 * lock. A second copy exits quietly under autostart, hands its request to the running copy over
 * the socket, or shows kAlreadyRunning and ends. The owning copy builds the account service and
 * ORBAppDelegate, serves hand-over messages, runs the delegate, opens any given files and enters
 * the event loop. Startup failures end through failWith, which waits for the alert to be answered.
 */
#include "app/DesktopProgram.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QTimer>
#include <cstdio>

#include "app/AlertQueue.h"
#include "app/AppOptions.h"
#include "app/DesktopServices.h"
#include "app/DesktopWindowFactory.h"
#include "app/InstanceHandOver.h"
#include "app/InstanceServer.h"
#include "app/ORBAppDelegate.h"
#include "app/PrintingAlertPresenter.h"
#include "app/QtMainThread.h"
#include "app/StatusPresence.h"
#include "app/TrayProbe.h"
#include "foundation/AppVersion.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "localfiles/DataDirectory.h"
#include "localfiles/InstanceLock.h"
#include "platform/Clock.h"
#include "platform/SecretStore.h"
#include "serviceclient/ApiAccountService.h"
#include "serviceclient/ServiceConfig.h"

namespace {

constexpr int kAlreadyRunning = 9007;
constexpr int kFailed = 1;
// How long a quit waits for background jobs before the process ends under them.
constexpr std::chrono::milliseconds kQuitGrace{1000};

// Shows `code` and ends the program once the alert has been answered.
int failWith(QApplication& app, AlertQueue& alerts, int code) {
  Log::writeErrorLog("DesktopProgram", "failWith", __LINE__, Error::getErrorMessage(code));
  alerts.displayError(code);
  // displayError queues nothing for code 0 or for a code without text. In that case there is
  // nothing to wait for, and the program ends at once.
  if (!alerts.isShowing() && alerts.waiting() == 0) return kFailed;  // nothing to show
  // The idle event ends the loop once the last alert is answered, so exec() returns kFailed.
  alerts.setIdleEvent([] { QCoreApplication::exit(kFailed); });
  return app.exec();
}

QStringList absolutePaths(const QStringList& paths, const QString& startDir) {
  QStringList out;
  // Each path is made absolute against startDir and cleaned; for example, "../a/./b" from
  // /home/u/x becomes /home/u/a/b.
  for (const QString& path : paths) out << QDir::cleanPath(QDir(startDir).absoluteFilePath(path));
  return out;
}

void useJapaneseFont(QApplication& app) {
  QFont font = app.font();
  QStringList families = font.families();
  if (families.isEmpty()) families << font.family();
  // Removing the family first keeps it from appearing twice. Inserting at index 1 keeps the
  // current primary family first.
  families.removeAll(QStringLiteral("Noto Sans CJK JP"));
  // First among the fallbacks: Japanese text gets Japanese glyph shapes.
  families.insert(1, QStringLiteral("Noto Sans CJK JP"));
  font.setFamilies(families);
  app.setFont(font);
}

}  // namespace

int runDesktopProgram(int argc, char** argv) {
  QApplication::setApplicationName(QStringLiteral("tessara"));
  QApplication::setApplicationVersion(QString::fromLatin1(AppVersion::kText));
  QGuiApplication::setDesktopFileName(QStringLiteral("tessara"));
  QApplication app(argc, argv);
  // Closing the last window must not end the program, which goes on without any window open.
  app.setQuitOnLastWindowClosed(false);
  useJapaneseFont(app);

  AppOptions options;
  QString error;
  if (!AppOptions::parse(app.arguments(), options, error)) {
    std::fprintf(stderr, "tessara: %s\n", error.toLocal8Bit().constData());
    // Exit code 2 marks a bad command line; this return comes before any alert is shown.
    return 2;
  }

  std::unique_ptr<AlertPresenter> presenter;
  // When no printing presenter is requested, the null presenter gives the queue message boxes.
  if (PrintingAlertPresenter::requested()) presenter = std::make_unique<PrintingAlertPresenter>();
  AlertQueue alerts(std::move(presenter));

  const std::string startDir = DataDirectory::workingDirectory();
  std::string dataDir;
  int rc = DataDirectory::enter(DataDirectory::resolve(options.dataDir, startDir), dataDir);
  if (rc != Code::kOk) return failWith(app, alerts, rc);
  rc = ServiceConfig::loadActive(options.service, options.caFile);
  if (rc != Code::kOk) return failWith(app, alerts, rc);

  // The path is computed before the lock, so the hand-over from a second copy and the server both
  // use the same one.
  const QString socketPath = InstanceMessage::socketPath(QString::fromStdString(dataDir));
  InstanceLock lock(dataDir);
  rc = lock.acquire();
  if (rc == kAlreadyRunning) {
    // A second start under autostart exits 0 and never contacts the running copy.
    if (options.autostart) return 0;  // the session started it twice: nothing to say
    InstanceMessage message;
    if (options.uploadWindow) {
      message.kind = InstanceMessage::Kind::UploadWindow;
    } else if (!options.paths.isEmpty()) {
      message.kind = InstanceMessage::Kind::Open;
      message.paths = absolutePaths(options.paths, QString::fromStdString(startDir));
    }
    // If the running copy takes the message, this copy exits 0; otherwise the kAlreadyRunning
    // alert is shown.
    if (handOverToRunning(socketPath, message)) return 0;
    return failWith(app, alerts, kAlreadyRunning);
  }
  if (rc != Code::kOk) return failWith(app, alerts, rc);

  std::unique_ptr<SecretStore> secrets;
  // With --no-keyring, secrets stays null, and the service and delegate receive no store.
  if (!options.noKeyring) secrets = std::make_unique<SecretServiceStore>();
  // These locals are declared before the delegate, so they are destroyed after it and outlive
  // everything it holds pointers to.
  ApiAccountService service(dataDir, secrets.get());
  QtMainThread mainThread;
  DesktopWindowFactory windows;
  DesktopServices desktop;

  ORBAppDelegate::Environment env;
  env.dataDir = dataDir;
  env.mainThread = &mainThread;
  env.alerts = &alerts;
  env.services = {&service, &service.runService(), &service.connectSettings(),
                  &service.clientData()};
  env.windows = &windows;
  env.webPages = &desktop.webPages();
  env.folderChooser = &desktop.folderChooser();
  env.clock = &Clock::process();
  env.secrets = secrets.get();
  // When started with the session, the tray probe waits kAutostartGrace instead of kGrace.
  env.trayGrace = options.autostart ? TrayProbe::kAutostartGrace : TrayProbe::kGrace;
  ORBAppDelegate delegate(std::move(env));

  InstanceServer server;
  // The handler captures delegate by reference. server is declared after delegate and closed
  // before each return, so the handler never outlives it.
  server.listen(socketPath, [&delegate](const InstanceMessage& message) {
    switch (message.kind) {
      case InstanceMessage::Kind::Open:
        PrintingAlertPresenter::printEvent("open",
                                           message.paths.join(QLatin1Char('\n')).toStdString());
        if (!message.paths.isEmpty()) delegate.application_openFiles(message.paths);
        break;
      case InstanceMessage::Kind::Reopen:
        PrintingAlertPresenter::printEvent("reopen", "");
        delegate.applicationShouldHandleReopen();
        break;
      case InstanceMessage::Kind::UploadWindow:
        PrintingAlertPresenter::printEvent("upload-window", "");
        delegate.openUploadWindow();
        break;
    }
  });

  rc = delegate.execute();
  if (rc != Code::kOk) {
    // No status item: the alert is all there is, and the program ends with it.
    server.close();
    // The same rule as failWith: with nothing queued or shown, the program exits at once.
    if (!alerts.isShowing() && alerts.waiting() == 0) return kFailed;
    alerts.setIdleEvent([] { QCoreApplication::exit(kFailed); });
    return app.exec();
  }
  const QStringList given =
      InstanceServer::checkedPaths(absolutePaths(options.paths, QString::fromStdString(startDir)));
  if (!given.isEmpty()) delegate.application_openFiles(given);
  if (options.uploadWindow) delegate.openUploadWindow();

  const int code = app.exec();
  server.close();
  // shutdown() waits up to kQuitGrace for background jobs. _exit skips destructors and stdio
  // flushing, hence the fflush first.
  if (!delegate.shutdown(kQuitGrace)) {
    // Work still runs on other threads: the process ends under it, as a quit does.
    std::fflush(nullptr);
    ::_exit(code);
  }
  return code;
}
