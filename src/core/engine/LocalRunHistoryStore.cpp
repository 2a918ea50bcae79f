/*
 * Implements RunHistoryStore by forwarding each call to the Local function of the same name,
 * adding the store's save directory and account id. Each call returns Local's int code unchanged,
 * with no checks or translation here. The store keeps no state between calls beyond the two
 * strings it was built with, so each call stands on its own. Reads fill the caller's `out` or
 * `count` through Local.
 */
#include "engine/LocalRunHistoryStore.h"

#include "history/Local.h"

// The whole run list goes to Local as given, with the directory and account appended after it.
int LocalRunHistoryStore::saveBackupHistoryList(const HistoryList& list) {
  return Local::saveBackupHistoryList(list, saveDir_, accountId_);
}

int LocalRunHistoryStore::saveRestoreHistoryList(const HistoryList& list) {
  return Local::saveRestoreHistoryList(list, saveDir_, accountId_);
}

// The detail list is saved under the caller's run id, so saves with the same id go to that run's
// detail.
int LocalRunHistoryStore::saveBackupHistoryDetailList(const BackupFileList& list,
                                                      const std::string& clientAutobackupId) {
  return Local::saveBackupHistoryDetailList(list, saveDir_, accountId_, clientAutobackupId);
}

int LocalRunHistoryStore::saveRestoreHistoryDetailList(const BackupFileList& list,
                                                       const std::string& clientRestoreId) {
  return Local::saveRestoreHistoryDetailList(list, saveDir_, accountId_, clientRestoreId);
}

// Here the directory and account go last, after every query argument, unlike in the other calls,
// where they follow the list or the count.
int LocalRunHistoryStore::getLatestBackupHistoryDetailList(BackupFileList& out,
                                                           const std::string& currentRunId,
                                                           const std::string& fromFolder,
                                                           const std::string& fromFileId,
                                                           const std::string& toFileId) {
  return Local::getLatestBackupHistoryDetailList(out, currentRunId, fromFolder, fromFileId,
                                                 toFileId, saveDir_, accountId_);
}

// `count` is filled only through Local; this store sets no default of its own.
int LocalRunHistoryStore::getBackupHistoryDetailCount(std::int32_t& count,
                                                      const std::string& runId) {
  return Local::getBackupHistoryDetailCount(count, saveDir_, accountId_, runId);
}

// `count` and `offset` pass through unchanged, so any paging is Local's own.
int LocalRunHistoryStore::getBackupHistoryDetailList(BackupFileList& out, const std::string& runId,
                                                     std::int32_t count, std::int64_t offset) {
  return Local::getBackupHistoryDetailList(out, saveDir_, accountId_, runId, count, offset);
}

int LocalRunHistoryStore::getRestoreHistoryDetailCount(std::int32_t& count,
                                                       const std::string& runId) {
  return Local::getRestoreHistoryDetailCount(count, saveDir_, accountId_, runId);
}

int LocalRunHistoryStore::getRestoreHistoryDetailList(BackupFileList& out, const std::string& runId,
                                                      std::int32_t count, std::int64_t offset) {
  return Local::getRestoreHistoryDetailList(out, saveDir_, accountId_, runId, count, offset);
}
