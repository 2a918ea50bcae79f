/*
 * Implements start-up, shutdown, menu dispatch and the simple host services of the application
 * controller. The constructor wires the timers, the status menu and notification activation.
 * execute then loads the login settings, the connection settings and the client description in
 * that order and stops at the first failure, before creating the tray presence and opening the
 * first form. Background work goes through runJob to the JobRunner, whose completions come back on
 * the main thread; shutdown stops the timers and the main-thread queue before it waits for jobs.
 */
#include "app/ORBAppDelegate.h"

#include "ui/NoticeFlow.h"
#include "ui/UploadFlow.h"

#include <QApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QScreen>

#include "app/AlertQueue.h"
#include "app/AppIcons.h"
#include "app/DesktopNotifications.h"
#include "app/DesktopRunHost.h"
#include "app/JobRunner.h"
#include "app/QtMainThread.h"
#include "app/StatusPresence.h"
#include "app/TrayProbe.h"
#include "foundation/AppVersion.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "records/ClientData.h"
#include "runs/AccountState.h"
#include "schedule/AutobackupTrigger.h"
#include "serviceclient/ApiAccountService.h"
#include "settings/ConnectSettings.h"
#include "settings/LoginSettings.h"
#include "ui/StartAtLoginSwitch.h"
#include "ui/WebPages.h"

namespace {
constexpr int kDefaultWidth = 680;
constexpr int kDefaultHeight = 420;
}  // namespace

ORBAppDelegate::ORBAppDelegate(Environment environment)
    : env_(std::move(environment)),
      runHost_(std::make_unique<DesktopRunHost>(*this)),
      jobs_(std::make_unique<JobRunner>(*env_.mainThread)),
      menu_(std::make_unique<StatusMenu>()) {
  notifications_ = std::make_unique<DesktopNotifications>(QDBusConnection::sessionBus());
  // The signed-in user with the setup done gets the top window; others the sign-in or setup.
  connect(notifications_.get(), &DesktopNotifications::activated, this,
          [this] { tsmSettings_Click(); });
  // The two timers are only configured here; nothing in this file starts them.
  m_p_timerNotice.setInterval(env_.noticeTick);
  m_p_timerBackup.setInterval(env_.backupTick);
  connect(&m_p_timerNotice, &QTimer::timeout, this, [this] { tmrNotice_Tick(); });
  connect(&m_p_timerBackup, &QTimer::timeout, this, [this] { tmrBackup_Tick(); });
  connect(menu_.get(), &StatusMenu::triggered, this, &ORBAppDelegate::onMenu);
  makeFlows();
}

ORBAppDelegate::~ORBAppDelegate() {
  // Stopping the timers and jobs first, with no grace, keeps their callbacks from reaching the
  // members destroyed below.
  shutdown(std::chrono::milliseconds(0));
  for (auto& w : windows_) {
    if (w) {
      // The closed handler is cleared before the delete, so deleting a window does not route
      // through this half-destroyed controller.
      w->setClosedEvent(nullptr);
      delete w.data();
    }
  }
  delete dropWindow_.data();
  // These explicit resets fix the order: the flows first, then the trigger, then the account, all
  // before the remaining members are destroyed.
  notices_.reset();
  uploads_.reset();
  trigger_.reset();
  account_.reset();
}

QPoint ORBAppDelegate::startLocation(const QSize* screenSize) {
  // With a 1920×1080 screen the result is ((1920-680)·0.5, (1080-420)·0.5) = (620, 330).
  if (!screenSize) return {-kDefaultWidth / 2, -kDefaultHeight / 2};
  return {static_cast<int>((screenSize->width() - kDefaultWidth) * 0.5),
          static_cast<int>((screenSize->height() - kDefaultHeight) * 0.5)};
}

int ORBAppDelegate::execute() {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen ? screen->geometry().size() : QSize();
  // The pointer to the local size is used only during this call.
  m_pointLocation = startLocation(screen ? &size : nullptr);

  // Clearing the login data first means every execute starts from an empty session.
  m_cLoginData.removeAll();
  int rc = makeLoginSettings();
  // Each step runs only if the steps before it succeeded, so rc holds the code of the first
  // failure.
  if (rc == Code::kOk) rc = makeConnectSettings();
  if (rc == Code::kOk) rc = makeClientData();
  if (rc != Code::kOk) {
    Log::writeErrorLog("ORBAppDelegate", "execute", __LINE__, Error::getErrorMessage(rc));
    env_.alerts->displayError(rc);
    // makeComponent has not run at this point, so no status item exists.
    return rc;
  }
  makeComponent();
  showDamageNotices();
  // Passing false refreshes the entry; writing it belongs to the first completed setup.
  updateAutostartEntry(false);
  openForm(1);
  return Code::kOk;
}

void ORBAppDelegate::updateAutostartEntry(bool write) {
  auto entry = StartAtLoginSwitch::forThisProgram();
  if (!entry) return;
  auto rc = std::make_shared<int>(Code::kOk);
  // rc is shared so that the worker's result reaches the completion on the main thread; entry is
  // copied into the job so it outlives this call.
  runJob([entry = *entry, write, rc] { *rc = write ? entry.write() : entry.refresh(); },
         [rc] {
           if (*rc != Code::kOk) {
             Log::writeErrorLog("ORBAppDelegate", "updateAutostartEntry", __LINE__,
                                Error::getErrorMessage(*rc));
           }
         });
}

int ORBAppDelegate::makeLoginSettings() {
  m_p_cLoginSettings = std::make_unique<LoginSettings>(env_.secrets);
  return m_p_cLoginSettings->load();
}

int ORBAppDelegate::makeConnectSettings() {
  // A missing ConnectSettings reports kBadArgument, which stops execute.
  return env_.services.connect ? env_.services.connect->load() : Code::kBadArgument;
}

int ORBAppDelegate::makeClientData() {
  ClientData* client = env_.services.client;
  if (!client) return Code::kBadArgument;
  client->set(ApiAccountService::makeClientData());
  client->setAppVersion(AppVersion::kText);
  QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen ? screen->geometry().size() : QSize(0, 0);
  // Negative sizes are clamped to 0 before the unsigned cast, so an invalid QSize of (-1, -1)
  // becomes 0×0.
  client->setResolutionWidth(static_cast<std::uint32_t>(std::max(0, size.width())));
  client->setResolutionHeight(static_cast<std::uint32_t>(std::max(0, size.height())));
  return Code::kOk;
}

void ORBAppDelegate::makeComponent() {
  // started_ makes any later call a no-op, so the tray item and the probe are created only once.
  if (started_) return;
  started_ = true;
  QGuiApplication::setWindowIcon(AppIcons::application(false));
  presence_ = std::make_unique<StatusPresence>(*menu_);
  presence_->setIcon(AppIcons::status(false));
  presence_->setDroppedHandler([this](const QStringList& paths) { application_openFiles(paths); });
  probe_ = std::make_unique<TrayProbe>();
  // The tray item starts when the probe calls back, whatever the bool it reports.
  probe_->start(env_.trayGrace, [this](bool) { presence_->start(); });
}

void ORBAppDelegate::onMenu(StatusMenu::Command command) {
  switch (command) {
    case StatusMenu::ShowApp:
      tsmSettings_Click();
      break;
    case StatusMenu::ConnectSettings:
      tsmConnectSettings_Click();
      break;
    case StatusMenu::Web:
      tsmWeb_Click();
      break;
    case StatusMenu::Version:
      tsmVersion_Click();
      break;
    case StatusMenu::Exit:
      tsmExit_Click();
      break;
  }
}

void ORBAppDelegate::tsmWeb_Click() { env_.webPages->open(WebPage::Download); }

void ORBAppDelegate::application_openFiles(const QStringList& paths) {
  // The paths are kept for pathList() and then converted to std::string for the upload flow.
  m_pa_sPathList = paths;
  std::vector<std::string> list;
  for (const QString& path : paths) list.push_back(path.toStdString());
  uploads_->application_openFiles(list);
}

void ORBAppDelegate::openFiles(const std::vector<std::string>& paths) {
  QStringList list;
  for (const std::string& path : paths) list << QString::fromStdString(path);
  application_openFiles(list);
}

void ORBAppDelegate::openUploadWindow() {
  checkLoginAsync([this](bool valid) {
    if (!valid) {
      openLoginFormNotReLogin();
      return;
    }
    // While an upload is running, the current windows are left as they are.
    if (!isUploading()) openForm(7);
  });
}

void ORBAppDelegate::asyncLoadNotice() {
  // The counter and the hook run on every call, before the fetch starts.
  ++noticeFetches_;
  if (noticeHook_) noticeHook_();
  notices_->asyncLoadNotice();
}

int ORBAppDelegate::runningJobs() const { return jobs_->running(); }

Alerts& ORBAppDelegate::alerts() { return *env_.alerts; }

void ORBAppDelegate::runJob(std::function<void()> work, std::function<void()> done) {
  jobs_->run(std::move(work), std::move(done));
}

void ORBAppDelegate::dispTransmittingIcon() { showIcons(true); }

void ORBAppDelegate::dispNormalIcon() {
  showWhatRuns();
  // The normal icon comes back only when no backup, restore or upload is running; otherwise only
  // the running-work display is refreshed.
  if (isBackuping() || isRestoring() || isUploading()) return;
  showIcons(false);
}

void ORBAppDelegate::showIcons(bool transmitting) {
  transmitting_ = transmitting;
  QGuiApplication::setWindowIcon(AppIcons::application(transmitting));
  if (presence_) presence_->setIcon(AppIcons::status(transmitting));
  showWhatRuns();
}

void ORBAppDelegate::exitApplication() {
  // Queued, so that it also ends a loop that has not started yet.
  QMetaObject::invokeMethod(
      qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

bool ORBAppDelegate::shutdown(std::chrono::milliseconds grace) {
  m_p_timerBackup.stop();
  m_p_timerNotice.stop();
  // The main-thread queue closes before the jobs are waited on, the order JobRunner relies on so
  // that no completion is posted afterwards.
  env_.mainThread->shutdown();
  const bool ended = jobs_->shutdown(grace);
  // A backup or restore that is still running makes this false even when every job thread has
  // ended.
  return ended && !isBackuping() && !isRestoring();
}
