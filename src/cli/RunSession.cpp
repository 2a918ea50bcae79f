#include "cli/RunSession.h"

#include <chrono>

#include "cli/CliContext.h"
#include "cli/CliSession.h"
#include "history/Local.h"
#include "runs/ORBBackupManagement.h"
#include "runs/ORBRestoreManagement.h"
#include "settings/BackupSettings.h"

void CliRunProgress::report(const RunReport& report) {
  if (report.code == RunReport::kEntryStatus &&
      (report.value == RunReport::kShowRunning || report.value == RunReport::kShowUploading ||
       report.value == RunReport::kShowRestoring)) {
    current_.store(report.index);
  }
}

RunSession::RunSession(CliContext& context, CliService& service, AutobackupService& runService)
    : context_(context), service_(service), runService_(runService) {}

RunSession::~RunSession() {
  // The managers cancel and wait for their runs, which report to the loop and the lists.
  backups_.reset();
  restores_.reset();
  loop_.pump();
}

const std::string& RunSession::sessionId() const {
  static const std::string kEmpty;
  return session_.getSessionId() ? *session_.getSessionId() : kEmpty;
}

int RunSession::open() {
  int rc = CliSession::signInSaved(context_, service_, session_);
  if (rc != 0) return rc;
  accountId_ = session_.getAccountId().value_or("");
  const std::string& dir = context_.dataDir();
  settings_ = std::make_unique<BackupSettings>(accountId_, dir);
  rc = settings_->load();
  if (rc != 0) return rc;
  rc = Local::getBackupHistoryList(backupList_, dir, accountId_, -1, -1);
  if (rc != 0) return rc;
  rc = Local::getRestoreHistoryList(restoreList_, dir, accountId_, -1, -1);
  if (rc != 0) return rc;
  store_ = std::make_unique<LocalRunHistoryStore>(dir, accountId_);
  LocalRunHistoryStore* store = store_.get();
  sharedBackup_ = std::make_unique<SharedHistoryList>(
      backupList_, [store](const HistoryList& list) { return store->saveBackupHistoryList(list); });
  sharedRestore_ = std::make_unique<SharedHistoryList>(
      restoreList_,
      [store](const HistoryList& list) { return store->saveRestoreHistoryList(list); });
  backups_ = std::make_unique<ORBBackupManagement>(loop_, runService_, *store_, &host_, &progress_);
  backups_->setLoginData(&session_);
  backups_->setBackupSettings(settings_.get());
  backups_->setBackupHistoryList(sharedBackup_.get());
  restores_ =
      std::make_unique<ORBRestoreManagement>(loop_, runService_, *store_, &host_, &progress_);
  restores_->setLoginData(&session_);
  restores_->setRestoreHistoryList(sharedRestore_.get());
  return 0;
}

int RunSession::refreshSession() {
  LoginData fresh;
  int rc = CliSession::signInSaved(context_, service_, fresh);
  if (rc != 0) return rc;
  if (fresh.getAccountId() != session_.getAccountId()) return 1001;  // another account now
  LoginData::copy(&session_, &fresh);
  return 0;
}

void RunSession::runUntil(const std::function<bool()>& done,
                          const std::function<std::string()>& line) {
  CliOutput& out = context_.output();
  while (!done()) {
    loop_.runUntil(done, std::chrono::milliseconds(250));
    if (!done() && out.terminal() && line) out.progress(line());
  }
  out.clearProgress();
}
