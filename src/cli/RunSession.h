#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/LocalRunHistoryStore.h"
#include "engine/RunProgress.h"
#include "engine/SharedHistoryList.h"
#include "platform/MainLoop.h"
#include "records/HistoryList.h"
#include "records/LoginData.h"
#include "runs/RunHost.h"

class AutobackupService;
class BackupSettings;
class CliContext;
class CliService;
class ORBBackupManagement;
class ORBRestoreManagement;

// Failures that the runs would show in an alert: kept and printed by the command.
class CliRunHost : public RunHost {
 public:
  void displayError(int code) override { errors.push_back(code); }
  std::vector<int> errors;
};

// Remembers which entry the runs are working on. Worker threads write, the main thread reads.
class CliRunProgress : public RunProgress {
 public:
  void report(const RunReport& report) override;
  // The entry index last reported as being worked on, -1 before the first.
  int currentIndex() const { return current_.load(); }

 private:
  std::atomic<int> current_{-1};
};

// A signed-in account with what the runs need: the settings, both histories shared with the
// runs, the run managers and the main loop they report to. Main thread only; built per
// command after the instance lock is taken.
class RunSession {
 public:
  RunSession(CliContext& context, CliService& service, AutobackupService& runService);
  ~RunSession();

  // Signs in and loads the account. 0 or a code.
  int open();
  // Signs in again with the saved login, replacing the session the runs read. REQUIRES: no
  // run is starting meanwhile (main thread).
  int refreshSession();

  CliContext& context() { return context_; }
  MainLoop& loop() { return loop_; }
  const LoginData& session() const { return session_; }
  const std::string& sessionId() const;
  const std::string& accountId() const { return accountId_; }
  BackupSettings& settings() { return *settings_; }
  SharedHistoryList& backupHistory() { return *sharedBackup_; }
  SharedHistoryList& restoreHistory() { return *sharedRestore_; }
  ORBBackupManagement& backups() { return *backups_; }
  ORBRestoreManagement& restores() { return *restores_; }
  CliRunHost& host() { return host_; }
  CliRunProgress& progress() { return progress_; }

  // Pumps the main loop until done() holds, redrawing `line()` on a terminal four times a
  // second.
  void runUntil(const std::function<bool()>& done, const std::function<std::string()>& line);

 private:
  CliContext& context_;
  CliService& service_;
  AutobackupService& runService_;
  MainLoop loop_;
  LoginData session_;
  std::string accountId_;
  std::unique_ptr<BackupSettings> settings_;
  HistoryList backupList_;
  HistoryList restoreList_;
  std::unique_ptr<SharedHistoryList> sharedBackup_;
  std::unique_ptr<SharedHistoryList> sharedRestore_;
  std::unique_ptr<LocalRunHistoryStore> store_;
  CliRunHost host_;
  CliRunProgress progress_;
  std::unique_ptr<ORBBackupManagement> backups_;
  std::unique_ptr<ORBRestoreManagement> restores_;
};
