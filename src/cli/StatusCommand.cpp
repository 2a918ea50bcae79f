/*
 * Builds the status report from local files. It covers the account, the process holding the data
 * directory, the settings, the timing, the next due time and the history entries still marked
 * running. Each part is written both as a JSON result field and as a text line. Not being signed
 * in is not an error: the account is reported as null and 0 is returned. A failure to load the
 * settings returns that code after the account part has been written.
 */
#include "cli/StatusCommand.h"

#include <cstdio>
#include <memory>

#include "cli/CliContext.h"
#include "cli/JsonWriter.h"
#include "foundation/Common.h"
#include "history/Local.h"
#include "localfiles/InstanceLock.h"
#include "records/HistoryList.h"
#include "schedule/AutobackupNextSchedule.h"
#include "schedule/Schedule.h"
#include "settings/BackupSettings.h"

namespace StatusCommand {

int run(CliContext& context) {
  CliOutput& out = context.output();
  std::string accountId, loginId;
  if (context.readAccount(accountId, loginId) != 0) {
    out.result().setNull("account");
    out.line("not signed in");
    return 0;
  }
  out.result().set("loginId", loginId).set("accountId", accountId);
  out.line("account: " + loginId + " (" + accountId + ")");

  // The holder's pid is always put into the result. A nonzero value is printed and also gates the
  // running lists below.
  const pid_t owner = InstanceLock::holder(context.dataDir());
  out.result().set("ownerPid", static_cast<long long>(owner));
  if (owner != 0) out.line("data directory in use by process " + std::to_string(owner));

  std::unique_ptr<BackupSettings> settings;
  int rc = context.loadBackupSettings(settings);
  if (rc != 0) return rc;
  out.result().set("destinationFolderId", settings->getToFolderId());
  out.line("destination folder id: " +
           (settings->getToFolderId().empty() ? std::string("(none)") : settings->getToFolderId()));
  JsonArray folders;
  out.line("folders:");
  for (int i = 0; i < settings->getBackupFolderDataCount(); ++i) {
    folders.add(settings->getBackupFolderData(i)->getFolderPath());
    out.line("  " + settings->getBackupFolderData(i)->getFolderPath());
  }
  out.result().setRaw("folders", folders.str());

  std::string timing;
  Common::getBackupTimingText(timing, S_AUTOBACKUP_TIMING::fromSettings(*settings));
  out.result().set("timing", timing);
  out.result().set("automaticBackup", settings->getAutoBackupFlg());
  out.result().set("hiddenFiles", settings->getHideFileBackupFlg());
  out.line("timing: " + (timing.empty() ? std::string("(not set up)") : timing) +
           (settings->getAutoBackupFlg() ? "" : " (off)"));

  // The next due time is shown only when initial setup is complete and automatic backup is on, and
  // it is left out silently if it cannot be computed. It prints as a zero-padded "YYYY/MM/DD
  // HH:MM".
  if (settings->checkInitializeCompleted() && settings->getAutoBackupFlg()) {
    S_DATETIME next;
    if (Common::getNextTimeAutobackupDatetime(next, settings.get()) == 0) {
      char text[32];
      std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d", next.year, next.month, next.day,
                    next.hour, next.minute);
      out.result().set("nextDue", text);
      out.line(std::string("next due: ") + text);
    }
  }

  // Entries left at "running" count as running only while some process owns the directory.
  HistoryList history;
  JsonArray running;
  // Status '0' marks an entry as running. The lists are read only when some process holds the
  // directory, and a failed read just leaves those entries out.
  if (owner != 0 &&
      Local::getBackupHistoryList(history, context.dataDir(), accountId, -1, -1) == 0) {
    for (int i = 0; i < history.getHistoryDataCount(); ++i) {
      const HistoryData* entry = history.getHistoryData(i);
      if (entry->getStatus() != '0') continue;
      running.add(JsonObject()
                      .set("kind", "backup")
                      .set("folder", entry->getFromFolder())
                      .set("startAt", entry->getStartAt())
                      .set("clientAutobackupId", entry->getClientAutobackupId()));
      out.line("running backup: " + entry->getFromFolder());
    }
  }
  HistoryList restores;
  if (owner != 0 &&
      Local::getRestoreHistoryList(restores, context.dataDir(), accountId, -1, -1) == 0) {
    for (int i = 0; i < restores.getHistoryDataCount(); ++i) {
      const HistoryData* entry = restores.getHistoryData(i);
      if (entry->getStatus() != '0') continue;
      running.add(JsonObject()
                      .set("kind", "restore")
                      .set("source", entry->getFromFolder())
                      .set("to", entry->getToFolder()));
      out.line("running restore: " + entry->getFromFolder() + " -> " + entry->getToFolder());
    }
  }
  out.result().setRaw("running", running.str());
  // What refuses the settings changes now (entries above may belong to removed folders).
  HistoryList saved;
  // This flag is computed from the saved run answer over the currently configured folders, so it
  // can differ from the running list above.
  out.result().set("backupRunning", BackupRunGuard::anyFolderRunning(
                                        *settings, context.savedRunAnswer(accountId, saved)));
  return 0;
}

}  // namespace StatusCommand
