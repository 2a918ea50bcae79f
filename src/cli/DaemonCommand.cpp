/*
 * Runs the daemon until a stop signal arrives. RunSession opens the signed-in session and the run
 * managers, and AutobackupTrigger decides each minute whether a folder's backup starts.
 * SignalWatcher's callbacks run on the same loop: they set `stopping` and cancel busy controllers.
 * Each round waits on the loop until just past the next minute, prints host errors not yet shown,
 * signs in again before a due round, then ticks the trigger. After stopping, the loop keeps
 * running until no controller is busy.
 */
#include "cli/DaemonCommand.h"

#include <unistd.h>
#include <chrono>
#include <ctime>

#include "cli/CliContext.h"
#include "cli/RunSession.h"
#include "cli/SignalWatcher.h"
#include "foundation/Common.h"
#include "foundation/Error.h"
#include "platform/Clock.h"
#include "runs/ORBBackupManagement.h"
#include "schedule/AutobackupTrigger.h"
#include "settings/BackupSettings.h"

namespace DaemonCommand {
namespace {

// Scans controllers 0 to count-1 and stops at the first busy one.
bool anyRunning(ORBBackupManagement& backups) {
  for (int i = 0; i < backups.getControllerCount(); ++i) {
    if (backups.getController(i)->isBusy()) return true;
  }
  return false;
}

// Only busy controllers are cancelled, each by its own client autobackup id.
void cancelRunning(ORBBackupManagement& backups) {
  for (int i = 0; i < backups.getControllerCount(); ++i) {
    if (backups.getController(i)->isBusy()) {
      backups.cancelBackup(backups.getController(i)->getClientAutobackupId());
    }
  }
}

}  // namespace

int run(CliContext& context, AccountService& service, AutobackupService& runService) {
  RunSession runs(context, service, runService);
  int rc = runs.open();
  if (rc != 0) return rc;
  CliOutput& out = context.output();
  Clock& clock = Clock::process();
  AutobackupTrigger trigger(runs.loop(), runs.settings(), runs.backupHistory(), runs.backups(),
                            &runs.host(), clock);

  // The history is adjusted only once initialization has completed. A failure here ends the
  // command before "daemon running" is printed.
  if (runs.settings().checkInitializeCompleted()) {
    bool changed = false;
    rc = trigger.adjustAutobackupHistory(changed);
    if (rc != 0) return rc;
    out.result().set("missedRunsRecorded", changed);
    // A notice, not a failure: the daemon goes on.
    if (changed) out.line(Error::getErrorMessage(8022));
  }
  out.line("daemon running (pid " + std::to_string(::getpid()) + ")");

  bool stopping = false;
  SignalWatcher signals(
      runs.loop(),
      [&] {
        stopping = true;
        trigger.cancelAutobackup();
        cancelRunning(runs.backups());
        runs.loop().wake();
      },
      [&] { cancelRunning(runs.backups()); });

  // Counts the host errors already printed, so each one is printed exactly once.
  std::size_t shownErrors = 0;
  while (!stopping) {
    // Tick one second into each minute, so that the due minute is never skipped by drift.
    const std::time_t now = clock.now();
    // For example, now%60 of 0 waits 61 s and now%60 of 59 waits 2 s; either way the wake lands
    // one second past a minute boundary.
    const auto wait = std::chrono::seconds(61 - now % 60);
    runs.loop().runUntil([&] { return stopping; }, wait);
    for (; shownErrors < runs.host().errors.size(); ++shownErrors) {
      out.line(CliOutput::messageOf(runs.host().errors[shownErrors]));
    }
    if (stopping) break;
    // A fresh sign-in happens only when no folder is executing and a backup is due. If it fails,
    // the message is printed and this round's tick is skipped.
    if (trigger.getExecBackupFolderIdx() < 0 &&
        Common::isAutobackupDue(&runs.settings(), static_cast<long long>(clock.now()))) {
      // A long-lived session may have lapsed: each round starts with a fresh sign-in.
      rc = runs.refreshSession();
      if (rc != 0) {
        out.line(CliOutput::messageOf(rc));
        continue;
      }
    }
    trigger.tmrBackup_Tick();
  }
  // Let the cancelled runs close their records before the managers go.
  runs.runUntil([&] { return !anyRunning(runs.backups()); }, nullptr);
  out.line("daemon stopped");
  return 0;
}

}  // namespace DaemonCommand
