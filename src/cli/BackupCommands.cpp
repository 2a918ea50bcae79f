/*
 * Runs, lists and cancels backups from the command line. run opens a RunSession and matches the
 * chosen paths against the backup settings. For each folder it calls runFolder, which tags the
 * folder with a new client id, adds a history entry at the head, and starts the backup through the
 * session's backup management. runFolder then drives the session loop, printing a progress line,
 * until the completion callback fires. history reads the local backup history, or one entry's file
 * list, and prints tab-separated lines plus JSON. cancel sends SIGUSR1 to the process holding the
 * instance lock.
 */
#include "cli/BackupCommands.h"

#include <signal.h>

#include <memory>

#include "cli/CliContext.h"
#include "cli/HistoryText.h"
#include "cli/JsonWriter.h"
#include "cli/RunSession.h"
#include "cli/SignalWatcher.h"
#include "foundation/Common.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "history/Local.h"
#include "localfiles/InstanceLock.h"
#include "records/BackupFileData.h"
#include "records/BackupFileList.h"
#include "runs/ORBBackupManagement.h"
#include "settings/BackupPossible.h"
#include "settings/BackupSettings.h"

namespace BackupCommands {
namespace {

std::string progressLine(RunSession& runs, ORBBackupState2WindowController* controller) {
  // A run whose controller was not found prints an empty progress line.
  if (!controller) return "";
  // Counts only, while the walk still appends to the entry list; the list once it has ended.
  std::string line = controller->getStatusText();
  const int index = runs.progress().currentIndex();
  // The file name is added only once the search has ended and the index lies inside the list.
  if (controller->counters().searchTargetEnded.load() && index >= 0) {
    const BackupFileList& files = controller->getBackupFileList();
    if (index < files.getBackupFileDataCount()) {
      line += "  " + files.getBackupFileData(index)->getFileName();
    }
  }
  const std::string time = controller->getTimeText();
  if (!time.empty()) line += "  " + time;
  return line;
}

// One run by the user of the folder at `index`, as the backup settings window starts it.
// Returns the run's code; `entry` receives what the history says about it.
int runFolder(RunSession& runs, int index, JsonObject& entry) {
  BackupSettings& settings = runs.settings();
  BackupFolderData* folder = settings.getBackupFolderData(index);
  // An index of -1, from a folder that run could not find, gives 9999.
  if (!folder) return 9999;
  std::string clientId;
  // The new client id is saved on the folder before the history entry and the run use it.
  // searchExecIdx later finds the controller by the same id.
  folder->makeClientAutobackupId(clientId);
  folder->setClientAutobackupId(clientId);
  int rc = settings.save();
  if (rc != 0) return rc;

  HistoryData record;
  record.setStartAt(Common::getNowDate());
  record.setFromFolder(folder->getFolderPath());
  record.setFromFileId(folder->getAddDate());
  record.setFromFolderFlg('1');
  record.setToFileId(settings.getToFolderId());
  record.setFileCount(0);
  record.setFileSize(0);
  record.setStatus('0');
  // '2' is the same execution mode that execBackup receives below.
  record.setExecMode('2');
  record.setClientAutobackupId(clientId);
  HistoryData* head = nullptr;
  // head points at the entry stored in the list, so later updates through head change the stored
  // history, not the local record.
  rc = runs.backupHistory().update([&](HistoryList& list) {
    if (list.addHistoryData(record, HistoryList::kAtHead) == 0) head = list.getHistoryData(0);
  });
  if (rc != 0) return rc;
  // An add that fails without a code of its own gives 1002.
  if (!head) return 1002;

  bool done = false;
  int code = 0;
  long long localWorkUs = 0;
  ORBBackupState2WindowController* running = nullptr;
  rc = runs.backups().execBackup(head, '2', [&](ORBBackupState2WindowController& controller) {
    code = controller.getLastErrorCode();
    // Nanoseconds become microseconds by integer division; for example, 2,500,000 ns gives 2500.
    localWorkUs = controller.counters().localWorkNs.load() / 1000;
    done = true;
  });
  // The run never started: its entry is marked with status '2' and error '9'. done is set so that
  // runUntil returns at once, and the start code becomes the result.
  if (rc != 0) {
    runs.backupHistory().update([&](HistoryList&) {
      head->setStatus('2');
      head->setErrorStatus('9');
    });
    done = true;
    code = rc;
  } else {
    const int at = runs.backups().searchExecIdx(clientId);
    running = at >= 0 ? runs.backups().getController(at) : nullptr;
  }
  // The session loop keeps running until the completion callback sets done; each progress line
  // comes from progressLine.
  runs.runUntil([&] { return done; }, [&] { return progressLine(runs, running); });

  // The run is over: the folder no longer points at a running run.
  folder = settings.getBackupFolderData(clientId);
  // If no folder carries this client id any more, nothing is cleared. The save result is not
  // checked.
  if (folder) {
    folder->setClientAutobackupId("");
    settings.save();
  }
  runs.backupHistory().read([&](const HistoryList&) { entry = HistoryText::backupEntry(*head); });
  entry.set("localWorkUs", localWorkUs);
  // Only status '1' counts as completed.
  const bool completed = head->getStatus() == '1';
  runs.context().output().line(head->getFromFolder() + ": " + HistoryText::statusText(*head));
  if (code == 0 && !completed) {
    // Ended without a code of its own (cancelled): the status text says how.
    runs.context().output().setFailureText(HistoryText::statusText(*head));
    code = 1;
  }
  return code;
}

}  // namespace

int run(CliContext& context, AccountService& service, AutobackupService& runService,
        const std::vector<std::string>& paths) {
  RunSession runs(context, service, runService);
  int rc = runs.open();
  if (rc != 0) return rc;
  BackupSettings& settings = runs.settings();
  // Without a destination folder id, nothing runs and 8023 is returned.
  if (settings.getToFolderId().empty()) return 8023;

  std::vector<std::string> chosen;
  if (paths.empty()) {
    for (int i = 0; i < settings.getBackupFolderDataCount(); ++i) {
      chosen.push_back(settings.getBackupFolderData(i)->getFolderPath());
    }
  } else {
    for (const auto& path : paths) {
      // Every given path is normalised and must equal a configured folder path. The first one that
      // does not returns 1004 before any folder runs.
      const std::string abs = BackupPossible::normalise(context.absolutePath(path));
      bool known = false;
      for (int i = 0; i < settings.getBackupFolderDataCount(); ++i) {
        known = known || settings.getBackupFolderData(i)->getFolderPath() == abs;
      }
      if (!known) {
        context.output().setFailureText("not a backup folder: " + abs);
        return 1004;
      }
      chosen.push_back(abs);
    }
  }

  bool stopped = false;
  // Cancels each running controller by its client id.
  auto cancelAll = [&] {
    for (int i = 0; i < runs.backups().getControllerCount(); ++i) {
      runs.backups().cancelBackup(runs.backups().getController(i)->getClientAutobackupId());
    }
  };
  // The first callback also sets stopped, so no further folder starts. The second callback only
  // cancels the current run, and the remaining folders still run; per the header, that is SIGUSR1.
  SignalWatcher signals(
      runs.loop(),
      [&] {
        stopped = true;
        cancelAll();
      },
      cancelAll);

  JsonArray results;
  int first = 0;
  for (const auto& path : chosen) {
    if (stopped) break;
    int index = -1;
    // The last matching index wins. A folder that has disappeared stays at -1.
    for (int i = 0; i < settings.getBackupFolderDataCount(); ++i) {
      if (settings.getBackupFolderData(i)->getFolderPath() == path) index = i;
    }
    JsonObject entry;
    const int code = runFolder(runs, index, entry);
    if (code != 0) entry.set("code", code).set("message", CliOutput::messageOf(code));
    results.add(entry);
    // The first nonzero code becomes the exit code, and later ones appear only in their entries;
    // for example, codes 0, 5, 7 return 5.
    if (code != 0 && first == 0) first = code;
  }
  // Errors collected by the session host count only when every run returned 0.
  for (int code : runs.host().errors) {
    if (first == 0) first = code;
  }
  context.output().result().setRaw("runs", results.str());
  return first;
}

int history(CliContext& context, int detail) {
  std::string accountId;
  int rc = context.requireAccount(accountId);
  if (rc != 0) return rc;
  HistoryList list;
  rc = Local::getBackupHistoryList(list, context.dataDir(), accountId, -1, -1);
  if (rc != 0) return rc;
  // The last argument is true only when no process holds the instance lock.
  HistoryText::repairForDisplay(list, HistoryRepair::backupId,
                                InstanceLock::holder(context.dataDir()) == 0);
  CliOutput& out = context.output();
  if (detail > 0) {
    // Detail 1 selects index 0, the newest entry. An index past the end gives 1003.
    const HistoryData* entry = list.getHistoryData(detail - 1);
    if (!entry) return 1003;
    BackupFileList files;
    rc = Local::getBackupHistoryDetailList(files, context.dataDir(), accountId,
                                           entry->getClientAutobackupId(), -1, -1);
    if (rc != 0) return rc;
    out.result().set("run", HistoryText::backupEntry(*entry));
    JsonArray items;
    for (int i = 0; i < files.getBackupFileDataCount(); ++i) {
      const BackupFileData* file = files.getBackupFileData(i);
      items.add(HistoryText::fileEntry(*file));
      const char* text = file->getStatusText();
      out.line(std::string(text ? text : "") + "\t" + file->getFilePath());
    }
    out.result().setRaw("files", items.str());
    return 0;
  }
  JsonArray items;
  for (int i = 0; i < list.getHistoryDataCount(); ++i) {
    const HistoryData* entry = list.getHistoryData(i);
    items.add(HistoryText::backupEntry(*entry));
    std::string size;
    Common::getSizeText(size, entry->getFileSize());
    // Execution mode '1' is shown as 自動 and any other mode as 手動.
    out.line(std::to_string(i + 1) + "\t" + HistoryText::dateText(entry->getStartAt()) + "\t" +
             (entry->getExecMode() == '1' ? "自動" : "手動") + "\t" +
             HistoryText::statusText(*entry) + "\t" + std::to_string(entry->getFileCount()) + "\t" +
             size + "\t" + entry->getFromFolder());
  }
  out.result().setRaw("runs", items.str());
  return 0;
}

int cancel(CliContext& context) {
  const pid_t owner = InstanceLock::holder(context.dataDir());
  context.output().result().set("ownerPid", static_cast<long long>(owner));
  // A holder of 0 means no owner, which still counts as success.
  if (owner == 0) {
    context.output().line("no backup is running");
    return 0;
  }
  // A failed kill is logged and gives 9999. In a backup run, SIGUSR1 reaches the SignalWatcher
  // callback that only cancels.
  if (::kill(owner, SIGUSR1) != 0) {
    Log::writeErrorLog(__FILE__, "cancel", __LINE__, Error::getErrorMessage(9999));
    return 9999;
  }
  context.output().line("cancel requested from process " + std::to_string(owner));
  return 0;
}

}  // namespace BackupCommands
