/*
 * Implements the account commands on a prepared CliContext. login signs in through AccountLogin,
 * stores the id and password in LoginSettings backed by the context's secret store, and records
 * the account. It then reports whether the backup settings show setup as complete. logout blanks
 * the saved credentials and forgets the account. setupToFolder checks the name, signs in with the
 * saved login, and stores the created folder id in the signed-in account's backup settings. Every
 * step returns its nonzero code at once, so the steps after it do not run.
 */
#include "cli/AccountCommands.h"

#include <memory>

#include "cli/CliContext.h"
#include "cli/CliSession.h"
#include "foundation/Error.h"
#include "foundation/ErrorInfo.h"
#include "foundation/Log.h"
#include "foundation/ToFolderName.h"
#include "records/LoginData.h"
#include "serviceclient/AccountLogin.h"
#include "serviceclient/AccountService.h"
#include "settings/BackupSettings.h"
#include "settings/LoginSettings.h"

namespace AccountCommands {

int login(CliContext& context, AccountService& service, const std::string& loginId,
          std::istream& passwordIn) {
  const std::string password = CliSession::readPasswordLine(passwordIn);
  // The password is read first, so an empty id or an empty password line gives 1001 with a failure
  // text before any service call.
  if (loginId.empty() || password.empty()) {
    context.output().setFailureText("a login id and a password on standard input are needed");
    return 1001;
  }
  LoginData session;
  int rc = AccountLogin::login(service, session, loginId, password);
  if (rc != 0) return rc;
  LoginSettings settings(context.secrets());
  settings.load();  // a damaged file is simply replaced
  settings.setUsername(loginId);
  settings.setPassword(password);
  rc = settings.save();
  if (rc != 0) return rc;
  // A session without an account id records an empty id.
  const std::string accountId = session.getAccountId().value_or("");
  rc = context.writeAccount(accountId, loginId);
  if (rc != 0) return rc;

  BackupSettings backup(accountId, context.dataDir());
  // A backup settings file that is missing or fails to load counts as not set up, so the
  // next-steps hint is printed.
  const bool setUp = backup.load() == 0 && backup.checkInitializeCompleted();
  context.output()
      .result()
      .set("loginId", loginId)
      .set("accountId", accountId)
      .set("nickname", session.getNickname().value_or(""))
      .set("setupCompleted", setUp);
  context.output().line("signed in as " + loginId);
  if (!setUp) {
    context.output().line(
        "next: tessara-cli setup --to-folder NAME, folders add PATH, schedule ...");
  }
  return 0;
}

int logout(CliContext& context) {
  LoginSettings settings(context.secrets());
  // The load result is not checked. Saving writes a blank id and password, and the account record
  // is forgotten only when that save succeeds.
  settings.load();
  settings.setUsername("");
  settings.setPassword("");
  int rc = settings.save();
  if (rc != 0) return rc;
  context.forgetAccount();
  context.output().line("signed out");
  return 0;
}

int setupToFolder(CliContext& context, AccountService& service, const std::string& folderName) {
  int rc = ToFolderName::check(folderName);
  if (rc != 0) {
    // Code 8001 is returned without an error log; any other check failure is logged together with
    // the folder name.
    if (rc != 8001) {
      Log2::writeErrorLog(__FILE__, "setupToFolder", __LINE__, Error::getErrorMessage(rc), "",
                          "folderName", folderName.c_str());
    }
    return rc;
  }
  std::unique_ptr<BackupSettings> settings;
  rc = context.loadBackupSettings(settings);
  if (rc != 0) return rc;
  LoginData session;
  rc = CliSession::signInSaved(context, service, session);
  if (rc != 0) return rc;
  // The account may have changed at sign-in; the settings follow the signed-in account.
  if (session.getAccountId() && *session.getAccountId() != settings->getAccountId()) {
    settings = std::make_unique<BackupSettings>(*session.getAccountId(), context.dataDir());
    rc = settings->load();
    if (rc != 0) return rc;
  }
  std::string folderId;
  ErrorInfo errorInfo;
  // A session without an id sends an empty session id.
  rc = service.createToFolder(folderId, session.getSessionId().value_or(""), folderName, errorInfo);
  if (rc != 0) {
    const std::string status = std::to_string(errorInfo.getServerStatusCode());
    const std::string error = std::to_string(errorInfo.getServerErrorCode());
    Log2::writeLog(Log::kError, __FILE__, "setupToFolder", __LINE__, Error::getErrorMessage(rc),
                   session.getLoginId().value_or("").c_str(), "folderName", folderName.c_str(),
                   "statusCode", status.c_str(), "errorCode", error.c_str(), nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
    return rc;
  }
  // The folder id reaches the settings only after the service has returned it.
  settings->setToFolderId(folderId);
  rc = settings->save();
  if (rc != 0) return rc;
  context.output().result().set("folderName", folderName).set("folderId", folderId);
  context.output().line("destination: " + folderName + " (" + folderId + ")");
  return 0;
}

}  // namespace AccountCommands
