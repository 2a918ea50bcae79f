/*
 * Implements the restore commands. points lists an item's restore points; run restores an item as
 * of a restore point into a local folder; history lists past restores from the saved file.
 * resolveItem turns an item into its FileData, where the item is either a file id or a slash path
 * under the account's backup folder. run adds a history entry at the head of the restore history
 * and saves the file list under a new client restore id. Only then does it hand both to the
 * restore manager, and it drives the event loop until the completion callback fires.
 */
#include "cli/RestoreCommands.h"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <memory>

#include "cli/CliContext.h"
#include "cli/CliSession.h"
#include "cli/HistoryText.h"
#include "cli/JsonWriter.h"
#include "cli/RunSession.h"
#include "cli/SignalWatcher.h"
#include "cli/TextUtil.h"
#include "foundation/Common.h"
#include "foundation/DateText.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "history/Local.h"
#include "localfiles/InstanceLock.h"
#include "records/BackupFileData.h"
#include "records/BackupFileList.h"
#include "records/FileData.h"
#include "records/FileList.h"
#include "records/RestorePointList.h"
#include "runs/ORBRestoreManagement.h"
#include "serviceclient/AccountService.h"
#include "serviceclient/AutobackupService.h"

namespace RestoreCommands {
namespace {

// A source counts as a folder when either its type or its folder flag is '1'.
bool isFolder(const FileData& file) { return file.getType() == '1' || file.getFolderFlg() == '1'; }

}  // namespace

// Only the first 14 characters must be digits; longer text is accepted. On false, `out` is left
// untouched.
bool pointText(const std::string& targetDate, std::string& out) {
  if (targetDate.size() < 14) return false;
  for (std::size_t i = 0; i < 14; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(targetDate[i]))) return false;
  }
  out = DateText::convDatetimeToDatetimestr(targetDate, "22", " 時点");
  return true;
}

int resolveItem(AccountService& service, const std::string& sessionId, const std::string& item,
                FileData& out) {
  if (item.empty()) return 1001;
  // Text that does not start with '/' is taken as a file id and passed straight to the service.
  if (item[0] != '/') return service.getFileDetail(out, sessionId, item);
  FileData current;
  int rc = service.getAutobackupfolder(current, sessionId);
  if (rc != 0) return rc;
  std::string rest = item;
  const std::string& top = current.getFilePath();
  // The area's own path may or may not be written in front.
  if (!top.empty() && top != "/" && (rest == top || rest.rfind(top + "/", 0) == 0)) {
    rest = rest.substr(top.size());
  }
  for (const auto& name : TextUtil::split(rest, '/')) {
    // Empty parts from a leading, doubled or trailing "/" are skipped, so "/" alone resolves to
    // the backup folder itself.
    if (name.empty()) continue;
    FileList children;
    rc = service.getFileList(children, sessionId, current.getFileId());
    if (rc != 0) return rc;
    const FileData* found = nullptr;
    // Each path part costs one listing call, and the first child whose name matches exactly is
    // taken.
    for (int i = 0; i < children.getFileDataCount() && !found; ++i) {
      if (children.getFileData(i)->getFileName() == name) found = children.getFileData(i);
    }
    if (!found) {
      Log::writeErrorLog(__FILE__, "resolveItem", __LINE__, Error::getErrorMessage(1004));
      return 1004;
    }
    current = *found;
  }
  // A resolved entry without an id is treated as not found.
  if (current.getFileId().empty()) return 1004;
  // Listing entries may leave the path out; the details carry it.
  if (current.getFilePath().empty()) {
    FileData detail;
    // A failed detail call is ignored, and the listing entry is kept as it is.
    if (service.getFileDetail(detail, sessionId, current.getFileId()) == 0) current = detail;
  }
  out = current;
  return 0;
}

int points(CliContext& context, AccountService& service, const std::string& item) {
  LoginData session;
  int rc = CliSession::signInSaved(context, service, session);
  if (rc != 0) return rc;
  // A missing session id is passed as "".
  const std::string sessionId = session.getSessionId().value_or("");
  FileData source;
  rc = resolveItem(service, sessionId, item, source);
  if (rc != 0) return rc;
  RestorePointList list;
  rc = service.getRestorePointList(list, sessionId, source.getFileId());
  if (rc != 0) return rc;
  // A source with no restore points fails with 8007 rather than printing an empty list.
  if (list.getRestorePointDataCount() == 0) {
    Log::writeErrorLog(__FILE__, "points", __LINE__, Error::getErrorMessage(8007));
    return 8007;
  }
  JsonArray items;
  for (int i = 0; i < list.getRestorePointDataCount(); ++i) {
    const std::string& date = list.getRestorePointData(i)->getTargetDate();
    std::string text;
    // A malformed date aborts the command with 1002, even though text lines for earlier points
    // have already been printed.
    if (!pointText(date, text)) {
      Log::writeErrorLog(__FILE__, "points", __LINE__, Error::getErrorMessage(1002));
      return 1002;
    }
    items.add(JsonObject().set("targetDate", date).set("text", text));
    context.output().line(date + " " + text);
  }
  context.output()
      .result()
      .set("fileId", source.getFileId())
      .set("path", source.getFilePath())
      .setRaw("points", items.str());
  return 0;
}

int run(CliContext& context, AccountService& service, AutobackupService& runService,
        const std::string& item, const std::string& targetDate, const std::string& toDir,
        bool downloadMissing) {
  // The destination is taken relative to the starting directory and created with its parents. The
  // create error is ignored; the isDir check below decides.
  const std::string destination = context.absolutePath(toDir);
  std::error_code ec;
  std::filesystem::create_directories(destination, ec);
  if (!Common::isDir(destination)) {
    Log::writeErrorLog(__FILE__, "run", __LINE__, Error::getErrorMessage(1203));
    return 1203;
  }
  // The destination is checked before signing in, so a bad folder fails without contacting the
  // service.
  RunSession runs(context, service, runService);
  int rc = runs.open();
  if (rc != 0) return rc;
  FileData source;
  rc = resolveItem(service, runs.sessionId(), item, source);
  if (rc != 0) return rc;

  auto files = std::make_unique<BackupFileList>();
  rc = runService.getRestoreFileList(*files, runs.sessionId(), source.getFileId(), targetDate, -1,
                                     0, destination);
  if (rc != 0) return rc;
  bool missing = false;
  // `missing` becomes true if any entry's getTarget() is false.
  for (int i = 0; i < files->getBackupFileDataCount(); ++i) {
    missing = missing || !files->getBackupFileData(i)->getTarget();
  }

  HistoryData record;
  record.setStartAt(Common::getNowDate());
  record.setFromFolder(source.getFilePath());
  record.setFromFileId(source.getFileId());
  record.setFromFolderFlg(isFolder(source) ? '1' : '0');
  record.setToFolder(destination);
  record.setStatus('0');
  record.setExecMode('2');
  record.setTargetDate(targetDate);
  record.setNotExistDownloadFlg(missing && downloadMissing);
  std::string clientRestoreId;
  // The generated id keys the detail list, the cancel calls and the controller lookup below.
  record.makeClientRestoreId(clientRestoreId);
  record.setClientRestoreId(clientRestoreId);
  HistoryData* head = nullptr;
  // `head` points at the entry stored in the list; later update and read calls change and show it.
  // It stays null if adding failed, which returns 1002.
  rc = runs.restoreHistory().update([&](HistoryList& list) {
    if (list.addHistoryData(record, HistoryList::kAtHead) == 0) head = list.getHistoryData(0);
  });
  if (rc != 0) return rc;
  if (!head) return 1002;
  // The detail list is saved before execRestore takes ownership of `files` by move.
  rc = Local::saveRestoreHistoryDetailList(*files, context.dataDir(), runs.accountId(),
                                           clientRestoreId);
  if (rc != 0) return rc;

  bool done = false;
  int code = 0;
  ORBRestoreState2WindowController* running = nullptr;
  // Both signals only cancel this restore by id; the loop keeps running until the completion
  // callback sets `done`.
  SignalWatcher signals(
      runs.loop(), [&] { runs.restores().cancelRestore(clientRestoreId); },
      [&] { runs.restores().cancelRestore(clientRestoreId); });
  // The callback copies the controller's last error code and ends the wait.
  rc = runs.restores().execRestore(head, std::move(files), '2',
                                   [&](ORBRestoreState2WindowController& controller) {
                                     code = controller.getLastErrorCode();
                                     done = true;
                                   });
  if (rc != 0) {
    // If the restore cannot start, the head entry is given status '2' and error status '9' rather
    // than keeping the status it was added with.
    runs.restoreHistory().update([&](HistoryList&) {
      head->setStatus('2');
      head->setErrorStatus('9');
    });
    return rc;
  }
  // The controller is looked up by id for the progress line; if none is found, the progress text
  // is empty.
  const int at = runs.restores().searchExecIdx(clientRestoreId);
  running = at >= 0 ? runs.restores().getController(at) : nullptr;
  runs.runUntil([&] { return done; },
                [&]() -> std::string {
                  if (!running) return "";
                  std::string line = running->getStatusText();
                  const int index = runs.progress().currentIndex();
                  const BackupFileList& list = running->getBackupFileList();
                  // The progress index is range-checked against the controller's own list before
                  // the file name is shown.
                  if (index >= 0 && index < list.getBackupFileDataCount()) {
                    line += "  " + list.getBackupFileData(index)->getFileName();
                  }
                  const std::string time = running->getTimeText();
                  return time.empty() ? line : line + "  " + time;
                });
  JsonObject entry;
  runs.restoreHistory().read([&](const HistoryList&) { entry = HistoryText::restoreEntry(*head); });
  context.output().result().set("run", entry);
  context.output().line(head->getFromFolder() + " -> " + destination + ": " +
                        HistoryText::statusText(*head));
  // A run with no error code whose entry does not end with status '1' still fails: its status text
  // becomes the failure message and the code becomes 1.
  if (code == 0 && head->getStatus() != '1') {
    context.output().setFailureText(HistoryText::statusText(*head));
    code = 1;
  }
  // The first host error becomes the code only when nothing failed earlier; later errors do not
  // overwrite it.
  for (int shown : runs.host().errors) {
    if (code == 0) code = shown;
  }
  return code;
}

int history(CliContext& context) {
  std::string accountId;
  // Reads only the local history for the account in the account file; no sign-in is needed.
  int rc = context.requireAccount(accountId);
  if (rc != 0) return rc;
  HistoryList list;
  rc = Local::getRestoreHistoryList(list, context.dataDir(), accountId, -1, -1);
  if (rc != 0) return rc;
  // The repair applies only when no process holds the lock, and it is never written back.
  HistoryText::repairForDisplay(list, HistoryRepair::restoreId,
                                InstanceLock::holder(context.dataDir()) == 0);
  JsonArray items;
  for (int i = 0; i < list.getHistoryDataCount(); ++i) {
    const HistoryData* entry = list.getHistoryData(i);
    items.add(HistoryText::restoreEntry(*entry));
    // Rows are numbered from 1 and their columns are separated by tabs.
    context.output().line(std::to_string(i + 1) + "\t" +
                          HistoryText::dateText(entry->getStartAt()) + "\t" +
                          HistoryText::statusText(*entry) + "\t" + entry->getFromFolder() + " -> " +
                          entry->getToFolder());
  }
  context.output().result().setRaw("runs", items.str());
  return 0;
}

}  // namespace RestoreCommands
