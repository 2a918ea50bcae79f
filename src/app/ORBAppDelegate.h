#pragma once
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/StatusMenu.h"
#include "app/WindowFactory.h"
#include "records/LoginData.h"
#include "ui/AppHost.h"
#include "ui/ORBDropWindowController.h"
#include "ui/ORBWindowController.h"

class AccountState;
class AlertQueue;
class AutobackupService;
class AutobackupTrigger;
class ClientData;
class ConnectSettings;
class DesktopNotifications;
class DesktopRunHost;
class JobRunner;
class LoginSettings;
class NoticeFlow;
class UploadFlow;
class ORBWindowController;
class QtMainThread;
class SecretStore;
class Sleeper;
class StatusPresence;
class TrayProbe;

// The application controller: owns everything that outlives a window (session, settings,
// histories, run managers, timers, the status menu or window), starts the program, routes
// between the top-level windows by form id, reacts to login and logout, runs the automatic
// backups, and asks before quitting while work runs. No service call runs on the main thread:
// session checks are background jobs that continue on their completion. Main thread only.
class ORBAppDelegate : public QObject, public AppHost {
  Q_OBJECT

 public:
  // What the controller works with; everything outlives it.
  struct Services {
    AccountService* account = nullptr;
    AutobackupService* runs = nullptr;
    ConnectSettings* connect = nullptr;  // the settings the requests are made with
    ClientData* client = nullptr;        // the description the requests carry
  };
  struct Environment {
    std::string dataDir;  // absolute; the working directory
    QtMainThread* mainThread = nullptr;
    AlertQueue* alerts = nullptr;
    Services services;
    WindowFactory* windows = nullptr;
    WebPages* webPages = nullptr;
    FolderChooser* folderChooser = nullptr;
    Clock* clock = nullptr;
    SecretStore* secrets = nullptr;  // may be null
    Sleeper* sleeper = nullptr;      // waits between cancel polls; null: the process's
    std::chrono::milliseconds trayGrace{1000};
    std::chrono::milliseconds backupTick{60000};
    std::chrono::milliseconds noticeTick{3600000};
  };

  explicit ORBAppDelegate(Environment environment);
  ~ORBAppDelegate() override;

  // Start-up after the data directory and the instance lock: start location, session,
  // login and connection settings, client description; on success the status menu and the
  // login window. A failure is shown and leaves no status item; its code is returned.
  int execute();
  // Stops timers and jobs before the program ends. True when no background work is left.
  bool shutdown(std::chrono::milliseconds grace);

  // Routing by form id: closes every top-level window but the one `formId` names (the notice
  // window is never touched), then opens that one.
  void openForm(int formId);

  // The status menu's commands.
  void tsmSettings_Click();
  void tsmConnectSettings_Click() { openForm(4); }
  void tsmWeb_Click();
  void tsmVersion_Click() {}
  void tsmExit_Click();

  // A later start handed over: paths (already checked) kept for the drop-to-upload flow;
  // reopen; the upload window.
  void application_openFiles(const QStringList& paths);
  void applicationShouldHandleReopen() { tsmSettings_Click(); }
  void openUploadWindow();

  void afterLogout();
  void cancelAutobackup();
  void cancelRestore();
  // The notice fetch (the notices flow hooks in here).
  void asyncLoadNotice();
  void tmrBackup_Tick();
  void tmrNotice_Tick() { asyncLoadNotice(); }

  // AppHost
  void runJob(std::function<void()> work, std::function<void()> done) override;
  void checkLoginAsync(std::function<void(bool valid)> done) override;
  bool isBackuping() override;
  bool isRestoring() override;
  bool isUploading() override;
  void openLoginFormNotReLogin() override;
  void confirmLogout(std::function<void(bool confirmed)> answer) override;
  void runLogout(std::function<void()> done) override;
  void dispTransmittingIcon() override;
  void dispNormalIcon() override;
  void exitApplication() override;
  void openFiles(const std::vector<std::string>& paths) override;
  Alerts& alerts() override;
  AccountService& service() override { return *env_.services.account; }
  WebPages& webPages() override { return *env_.webPages; }
  FolderChooser& folderChooser() override { return *env_.folderChooser; }
  Clock& clock() override { return *env_.clock; }
  const std::string& dataDir() override { return env_.dataDir; }

  // State for tests and the hooks of later flows.
  int runningJobs() const;
  ORBWindowController* window(WindowKind kind) const;
  QPoint location() const { return m_pointLocation; }
  void setLocation(QPoint location) { m_pointLocation = location; }
  LoginData& loginData() { return m_cLoginData; }
  LoginSettings* loginSettings() { return m_p_cLoginSettings.get(); }
  AccountState* account() { return account_.get(); }
  AutobackupTrigger* trigger() { return trigger_.get(); }
  StatusMenu& statusMenu() { return *menu_; }
  DesktopNotifications& notifications() { return *notifications_; }
  StatusPresence* presence() { return presence_.get(); }
  bool timersRunning() const { return m_p_timerBackup.isActive() && m_p_timerNotice.isActive(); }
  bool transmittingIcon() const { return transmitting_; }
  const QStringList& pathList() const { return m_pa_sPathList; }
  void setUploading(bool uploading) { m_bUploadFlg = uploading; }
  // Told after afterLogin has run (the notices and upload flows hook in; tests watch).
  void setNoticeFetchHook(std::function<void()> hook) { noticeHook_ = std::move(hook); }
  int noticeFetches() const { return noticeFetches_; }

  NoticeFlow* notices() { return notices_.get(); }
  UploadFlow* uploads() { return uploads_.get(); }
  ORBDropWindowController* dropWindow() const { return dropWindow_; }

  // Centred for the default window size on a screen of `size`; (-340, -210) without one.
  static QPoint startLocation(const QSize* screenSize);

 private:
  int makeLoginSettings();
  int makeConnectSettings();
  int makeClientData();
  void makeComponent();
  void onMenu(StatusMenu::Command command);

  void closeForm(WindowKind kind);
  void openWindow(WindowKind kind);
  void handOverRecords(WindowKind kind, ORBWindowController& window);
  void closed(WindowKind kind, ORBWindowController& window);
  void closedLoginForm(int formId);
  void closedInputForm(int formId);
  void closedTopForm(int formId);
  void closedConnectSettingsForm();
  // The per-user autostart entry's file work, as a job: written once the first setup
  // completes, refreshed at every start.
  void updateAutostartEntry(bool write);

  int loadAccount();
  // Tells the user, once each, of damaged files that were moved aside while loading.
  void showDamageNotices();
  int afterLogin();
  bool savedCredentials() const;
  void askInTurn(std::vector<int> codes, std::function<void(bool)> answer);
  std::vector<std::string> cancelRunningBackups();
  std::vector<std::string> cancelRunningRestores();
  void showIcons(bool transmitting);
  // The notice poll and drop-to-upload (ORBAppDelegateFlows.cpp).
  void makeFlows();
  void bindFlows();
  void showDropWindow();
  void showWhatRuns();

  Environment env_;
  QTimer m_p_timerNotice;
  QTimer m_p_timerBackup;
  LoginData m_cLoginData;
  std::unique_ptr<LoginSettings> m_p_cLoginSettings;
  std::unique_ptr<DesktopRunHost> runHost_;
  std::unique_ptr<AccountState> account_;
  std::unique_ptr<AutobackupTrigger> trigger_;
  QPoint m_pointLocation;
  QStringList m_pa_sPathList;
  std::atomic<bool> m_bUploadFlg{false};  // set by tests; the upload flow has its own
  std::array<QPointer<ORBWindowController>, kWindowKindCount> windows_;
  std::unique_ptr<JobRunner> jobs_;
  std::unique_ptr<DesktopNotifications> notifications_;
  std::unique_ptr<StatusMenu> menu_;
  std::unique_ptr<TrayProbe> probe_;
  std::unique_ptr<StatusPresence> presence_;
  // After account_: they hold its records and go first.
  std::unique_ptr<NoticeFlow> notices_;
  std::unique_ptr<UploadFlow> uploads_;
  QPointer<ORBDropWindowController> dropWindow_;
  std::function<void()> noticeHook_;
  int noticeFetches_ = 0;
  bool transmitting_ = false;
  bool started_ = false;
  bool setupPending_ = false;  // signed in before the first setup completed
};
