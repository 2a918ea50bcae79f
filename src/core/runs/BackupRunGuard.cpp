/*
 * Answers whether a run of a given id is going, either from this process's live backup manager or
 * from the saved history. It then applies those answers to the configured backup folders.
 */
#include "runs/BackupRunGuard.h"

#include "records/BackupFolderData.h"
#include "records/HistoryData.h"
#include "records/HistoryList.h"
#include "runs/ORBBackupManagement.h"
#include "settings/BackupSettings.h"

namespace BackupRunGuard {

RunAnswer answerOf(const ORBBackupManagement& management) {
  return [&management](const std::string& id) { return management.checkExecBackup(id); };
}

RunAnswer answerOfSaved(const HistoryList& history) {
  return [&history](const std::string& id) {
    for (std::int32_t i = 0; i < history.getHistoryDataCount(); ++i) {
      const HistoryData* entry = history.getHistoryData(i);
      if (!entry || entry->getClientAutobackupId() != id) continue;
      // The first entry in list order with the id decides. A status other than '0' means not
      // running; otherwise exec mode '2' gives '2' and any other mode gives '1'.
      if (entry->getStatus() != '0') return '0';
      return entry->getExecMode() == '2' ? '2' : '1';
    }
    return '0';
  };
}

char folderAnswer(const BackupFolderData& folder, const RunAnswer& answer) {
  const std::string& id = folder.getClientAutobackupId();
  // A folder without an id is never asked about.
  return id.empty() ? '0' : answer(id);
}

bool anyFolderRunning(const BackupSettings& settings, const RunAnswer& answer) {
  for (std::int32_t i = 0; i < settings.getBackupFolderDataCount(); ++i) {
    const BackupFolderData* folder = settings.getBackupFolderData(i);
    if (folder && folderAnswer(*folder, answer) != '0') return true;
  }
  return false;
}

}  // namespace BackupRunGuard
