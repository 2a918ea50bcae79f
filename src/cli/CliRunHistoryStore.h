/*
 * Declares the command line's RunHistoryStore. Each override saves or reads the run histories and
 * their per-run detail lists for one account under one save directory. Both of these are fixed at
 * construction.
 */
#pragma once
#include <string>

#include "Libs/RunHistoryStore.h"

// The account's run histories in the data directory, through Local. Any thread.
class CliRunHistoryStore : public RunHistoryStore {
 public:
  // Both strings are moved in and never change afterwards, so every call on the store works on the
  // same directory and account.
  CliRunHistoryStore(std::string saveDir, std::string accountId)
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
  // count is an out-parameter, filled in for the run named by runId.
  int getBackupHistoryDetailCount(std::int32_t& count, const std::string& runId) override;
  int getBackupHistoryDetailList(BackupFileList& out, const std::string& runId, std::int32_t count,
                                 std::int64_t offset) override;
  int getRestoreHistoryDetailCount(std::int32_t& count, const std::string& runId) override;
  int getRestoreHistoryDetailList(BackupFileList& out, const std::string& runId, std::int32_t count,
                                  std::int64_t offset) override;

 private:
  std::string saveDir_;
  // Selects which account's histories inside saveDir_ each call reads or writes.
  std::string accountId_;
};
