/*
 * Declares the Local-backed store. Its directory and account id are moved in at construction, and
 * no member changes them afterward.
 */
#pragma once
#include <string>

#include "engine/RunHistoryStore.h"

// The runs' history files through Local, for one account under one save directory.
class LocalRunHistoryStore : public RunHistoryStore {
 public:
  // Both strings are taken by value and moved, so a caller passing temporaries pays for no extra
  // copy.
  LocalRunHistoryStore(std::string saveDir, std::string accountId)
      : saveDir_(std::move(saveDir)), accountId_(std::move(accountId)) {}

  int saveBackupHistoryList(const HistoryList& list) override;
  int saveRestoreHistoryList(const HistoryList& list) override;
  int saveBackupHistoryDetailList(const BackupFileList& list,
                                  const std::string& clientAutobackupId) override;
  int saveRestoreHistoryDetailList(const BackupFileList& list,
                                   const std::string& clientRestoreId) override;
  int getLatestBackupHistoryDetailList(BackupFileList& out, const std::string& currentRunId,
                                       const std::string& fromFolder, const std::string& fromFileId,
                                       const std::string& toFileId) override;
  int getBackupHistoryDetailCount(std::int32_t& count, const std::string& runId) override;
  int getBackupHistoryDetailList(BackupFileList& out, const std::string& runId, std::int32_t count,
                                 std::int64_t offset) override;
  int getRestoreHistoryDetailCount(std::int32_t& count, const std::string& runId) override;
  int getRestoreHistoryDetailList(BackupFileList& out, const std::string& runId, std::int32_t count,
                                  std::int64_t offset) override;

  // These return references into the object, which stay valid only while it lives.
  const std::string& saveDir() const { return saveDir_; }
  const std::string& accountId() const { return accountId_; }

 private:
  // Passed to every Local call this store makes.
  std::string saveDir_;
  std::string accountId_;
};
