/*
 * Wraps one signed-in account for a single command. The constructor hands the account state the
 * loop, the run host and the progress sink. open() signs in with the saved login and loads the
 * account, and runUntil pumps the loop while redrawing a progress line. The destructor unloads the
 * account and then pumps once more, so what the runs posted to the loop is still handled.
 */
#include "cli/RunSession.h"

#include <chrono>

#include "cli/CliContext.h"
#include "cli/CliSession.h"
#include "runs/ORBBackupManagement.h"
#include "runs/ORBRestoreManagement.h"

void CliRunProgress::report(const RunReport& report) {
  // Only status reports that mark an entry as running, uploading or restoring move the current
  // index; every other code leaves it alone.
  if (report.code == RunReport::kEntryStatus &&
      (report.value == RunReport::kShowRunning || report.value == RunReport::kShowUploading ||
       report.value == RunReport::kShowRestoring)) {
    current_.store(report.index);
  }
}

RunSession::RunSession(CliContext& context, AccountService& service, AutobackupService& runService)
    : context_(context),
      service_(service),
      account_(context.dataDir(), loop_, runService, host_, &progress_) {}

RunSession::~RunSession() {
  // The runs report to the loop and the lists while the managers wait for them.
  account_.unload();
  loop_.pump();
}

int RunSession::open() {
  LoginData session;
  const int rc = CliSession::signInSaved(context_, service_, session);
  if (rc != 0) return rc;
  const int loaded = account_.load(session);
  for (const std::string& text : account_.takeDamageNotices()) context_.output().notice(text);
  return loaded;
}

int RunSession::refreshSession() {
  LoginData fresh;
  int rc = CliSession::signInSaved(context_, service_, fresh);
  if (rc != 0) return rc;
  return account_.replaceLogin(fresh);  // 1001 when another account signed in meanwhile
}

void RunSession::runUntil(const std::function<bool()>& done,
                          const std::function<std::string()>& line) {
  CliOutput& out = context_.output();
  while (!done()) {
    // Each pass waits at most 250 ms. done() is checked again so that no progress line is drawn
    // after the work has finished.
    loop_.runUntil(done, std::chrono::milliseconds(250));
    if (!done() && out.terminal() && line) out.progress(line());
  }
  out.clearProgress();
}
