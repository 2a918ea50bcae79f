#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/RunProgress.h"
#include "engine/SharedHistoryList.h"
#include "platform/MainLoop.h"
#include "records/LoginData.h"
#include "runs/AccountState.h"
#include "runs/RunHost.h"

class AutobackupService;
class BackupSettings;
class CliContext;
class AccountService;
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

// A signed-in account for one command: the account's state (runs/AccountState), the main
// loop the runs report to and the progress line on a terminal. Main thread only; built per
// command after the instance lock is taken.
class RunSession {
 public:
  RunSession(CliContext& context, AccountService& service, AutobackupService& runService);
  ~RunSession();

  // Signs in and loads the account. 0 or a code.
  int open();
  // Signs in again with the saved login, replacing the session the runs read. REQUIRES: no
  // run is starting meanwhile (main thread).
  int refreshSession();

  CliContext& context() { return context_; }
  MainLoop& loop() { return loop_; }
  const LoginData& session() const { return account_.login(); }
  const std::string& sessionId() const { return account_.sessionId(); }
  const std::string& accountId() const { return account_.accountId(); }
  // REQUIRES: open() returned 0.
  BackupSettings& settings() { return *account_.backupSettings(); }
  SharedHistoryList& backupHistory() { return *account_.backupHistory(); }
  SharedHistoryList& restoreHistory() { return *account_.restoreHistory(); }
  ORBBackupManagement& backups() { return *account_.backupManagement(); }
  ORBRestoreManagement& restores() { return *account_.restoreManagement(); }
  CliRunHost& host() { return host_; }
  CliRunProgress& progress() { return progress_; }

  // Pumps the main loop until done() holds, redrawing `line()` on a terminal four times a
  // second.
  void runUntil(const std::function<bool()>& done, const std::function<std::string()>& line);

 private:
  CliContext& context_;
  AccountService& service_;
  MainLoop loop_;
  CliRunHost host_;
  CliRunProgress progress_;
  AccountState account_;  // after what it reports to
};
