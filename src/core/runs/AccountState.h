#pragma once
#include <memory>
#include <string>
#include <vector>

#include "records/LoginData.h"

class AutobackupService;
class BackupSettings;
class HistoryList;
class LocalRunHistoryStore;
class MainThread;
class NoticeList;
class NoticeSettings;
class ORBBackupManagement;
class ORBRestoreManagement;
class RunHost;
class RunProgress;
class SharedHistoryList;
class WidgetSettings;

// What a front end holds for the signed-in account: its login, its settings, both run
// histories shared with the runs, the history store and both run managers, loaded from the
// data directory and bound to the runs' service (which carries the connection settings and the
// client description). The CLI and the desktop program build it the same way. Main thread
// only. Every record is owned here; the accessors give null until it is loaded.
class AccountState {
 public:
  // Each reference must outlive this object. `progress` may be null.
  AccountState(std::string dataDir, MainThread& mainThread, AutobackupService& runService,
               RunHost& host, RunProgress* progress = nullptr);
  ~AccountState();
  AccountState(const AccountState&) = delete;
  AccountState& operator=(const AccountState&) = delete;

  // Drops what was loaded and loads the account of `login` (a successful login) in this
  // order, stopping at the first failure and returning its code: backup settings, widget
  // settings, notice settings, the read-notice list (its load result is ignored), the backup
  // history, the restore history, the backup manager, the restore manager. What loaded before
  // the failure stays loaded; the record that failed and the ones after it stay null. 0 when all of
  // it loaded; 1001 when `login` has no account id. A damaged file is no failure: its loader
  // starts from the defaults (see takeDamageNotices).
  int load(const LoginData& login);

  // The texts that tell the user about damaged files moved aside (localfiles/DamagedFile) while
  // loading, or before it in this process; each is given out once, for the front end to show.
  std::vector<std::string> takeDamageNotices();

  // Cancels the runs and waits for them, then drops every record (after a logout).
  void unload();

  // Takes a fresh login of the same account (a new session for the runs to read). 0; 1001
  // (nothing changed) when it is another account. REQUIRES: no run is starting meanwhile.
  int replaceLogin(const LoginData& fresh);

  bool loaded() const { return restoreManagement_ != nullptr; }
  const std::string& dataDir() const { return dataDir_; }
  const std::string& accountId() const { return accountId_; }
  // The session the runs read; empty before load().
  const LoginData& login() const { return login_; }
  const std::string& sessionId() const;

  BackupSettings* backupSettings() { return backupSettings_.get(); }
  WidgetSettings* widgetSettings() { return widgetSettings_.get(); }
  NoticeSettings* noticeSettings() { return noticeSettings_.get(); }
  NoticeList* noticeList() { return noticeList_.get(); }
  SharedHistoryList* backupHistory() { return backupHistory_.get(); }
  SharedHistoryList* restoreHistory() { return restoreHistory_.get(); }
  LocalRunHistoryStore* historyStore() { return store_.get(); }
  ORBBackupManagement* backupManagement() { return backupManagement_.get(); }
  ORBRestoreManagement* restoreManagement() { return restoreManagement_.get(); }

 private:
  int loadAll(const LoginData& login);
  // A failed load leaves `out` empty.
  template <typename Settings>
  int loadSettings(std::unique_ptr<Settings>& out);
  int loadHistory(bool backup);

  std::string dataDir_;
  MainThread& mainThread_;
  AutobackupService& runService_;
  RunHost& host_;
  RunProgress* progress_;

  LoginData login_;
  std::string accountId_;
  std::unique_ptr<BackupSettings> backupSettings_;
  std::unique_ptr<WidgetSettings> widgetSettings_;
  std::unique_ptr<NoticeSettings> noticeSettings_;
  std::unique_ptr<NoticeList> noticeList_;
  // The shared lists refer to these; both are dropped together.
  std::unique_ptr<HistoryList> backupList_;
  std::unique_ptr<HistoryList> restoreList_;
  std::unique_ptr<SharedHistoryList> backupHistory_;
  std::unique_ptr<SharedHistoryList> restoreHistory_;
  std::unique_ptr<LocalRunHistoryStore> store_;
  std::unique_ptr<ORBBackupManagement> backupManagement_;
  std::unique_ptr<ORBRestoreManagement> restoreManagement_;
  std::vector<std::string> damageNotices_;
};
