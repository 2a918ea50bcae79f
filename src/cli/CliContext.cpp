/*
 * Holds the state every command shares and the steps that set it up. The constructor records the
 * starting directory. prepare() then resolves the data directory against that starting directory,
 * enters it and activates the service configuration, so prepare must run before any other member
 * that uses dataDir_. The account file written by login is read, written and removed here.
 * lockInstance builds the instance lock on first use and can turn a plain refusal into a command's
 * own code by checking the saved account's settings and the lock owner's saved backup history.
 */
#include "cli/CliContext.h"

#include <unistd.h>

#include <fstream>

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "history/Local.h"
#include "localfiles/DataDirectory.h"
#include "localfiles/SafeSave.h"
#include "records/HistoryList.h"
#include "serviceclient/ServiceConfig.h"
#include "settings/BackupSettings.h"

// The starting directory is captured here, before prepare() changes the working directory, so that
// absolutePath still resolves user paths against where the program started.
CliContext::CliContext(const CliOptions& options, CliOutput& output, SecretStore* secrets)
    : options_(options),
      output_(output),
      secrets_(secrets),
      startDir_(DataDirectory::workingDirectory()) {}

std::string CliContext::absolutePath(const std::string& userPath) const {
  return DataDirectory::absolutePath(userPath, startDir_);
}

int CliContext::prepare() {
  const std::string dir = DataDirectory::resolve(options_.dataDir, startDir_);
  if (DataDirectory::enter(dir, dataDir_) != 0) {
    // The failure text names the directory, so the user sees which path could not be created or
    // entered.
    output_.setFailureText(CliOutput::messageOf(1203) + ": " + dir);
    return 1203;
  }
  int rc = ServiceConfig::loadActive(options_.service, options_.caFile, options_.parallelRequests);
  if (rc != 0) {
    // Only logged: with no failure text set, finish() prints the code's own message.
    Log::writeErrorLog(__FILE__, "prepare", __LINE__, Error::getErrorMessage(rc));
    return rc;
  }
  return 0;
}

int CliContext::lockInstance(int whileBackupRuns) {
  // The lock is built once and kept; a second call acquires the same lock again.
  if (!lock_) lock_ = std::make_unique<InstanceLock>(dataDir_);
  const int rc = lock_->acquire();
  // Only 9007 combined with a non-zero refusal code goes further; any other result, 0 included, is
  // returned as it is. Each later failure (no account, settings that do not load) falls back to
  // 9007.
  if (rc != 9007 || whileBackupRuns == 0) return rc;
  std::string accountId, loginId;
  if (readAccount(accountId, loginId) != 0) return rc;
  BackupSettings settings(accountId, dataDir_);
  if (settings.load() != 0) return rc;
  HistoryList history;
  // `history` lives on this frame, and the answer built from it is used only inside this call.
  return BackupRunGuard::anyFolderRunning(settings, savedRunAnswer(accountId, history))
             ? whileBackupRuns
             : rc;
}

BackupRunGuard::RunAnswer CliContext::savedRunAnswer(const std::string& accountId,
                                                     HistoryList& history) const {
  // A holder of 0 means that no process owns the directory, so entries still marked running are
  // stale and every folder answers '0'. An unreadable history also answers '0'.
  if (InstanceLock::holder(dataDir_) == 0 ||
      Local::getBackupHistoryList(history, dataDir_, accountId, -1, -1) != 0) {
    return [](const std::string&) { return '0'; };
  }
  return BackupRunGuard::answerOfSaved(history);
}

int CliContext::readAccount(std::string& accountId, std::string& loginId) const {
  std::ifstream in(dataDir_ + "/" + kAccountFile);
  if (!in) return 1004;
  std::getline(in, accountId);
  std::getline(in, loginId);
  // An empty first line counts as not signed in, the same as a missing file.
  return accountId.empty() ? 1004 : 0;
}

int CliContext::requireAccount(std::string& accountId) {
  std::string loginId;
  if (readAccount(accountId, loginId) != 0) {
    output_.setFailureText(
        "not signed in: run 'tessara-cli login LOGIN_ID --password-stdin' first");
    return 1004;
  }
  return 0;
}

int CliContext::writeAccount(const std::string& accountId, const std::string& loginId) {
  const std::string path = dataDir_ + "/" + kAccountFile;
  // Each value ends with "\n", so that readAccount's two getline calls read them back in this
  // order.
  return SafeSave::save(path, accountId + "\n" + loginId + "\n");
}

// The unlink result is ignored, so forgetting when nobody is signed in is not an error.
void CliContext::forgetAccount() { ::unlink((dataDir_ + "/" + kAccountFile).c_str()); }

int CliContext::loadBackupSettings(std::unique_ptr<BackupSettings>& out) {
  std::string accountId;
  int rc = requireAccount(accountId);
  if (rc != 0) return rc;
  auto settings = std::make_unique<BackupSettings>(accountId, dataDir_);
  rc = settings->load();
  if (rc != 0) return rc;
  // out is assigned only on success, so a failed load leaves the caller's pointer as it was.
  out = std::move(settings);
  return 0;
}
