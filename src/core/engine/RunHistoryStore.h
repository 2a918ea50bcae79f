#pragma once
#include <cstdint>
#include <string>

class BackupFileList;
class HistoryList;

// The account's run histories on disk as the runs use them: the run lists and each run's
// detail list. One object per account; any thread may call it.
// REQUIRES: saves of one run list are serialised by the caller (SharedHistoryList does it);
// a run's detail list is saved only by that run.
class RunHistoryStore {
 public:
  virtual ~RunHistoryStore() = default;

  virtual int saveBackupHistoryList(const HistoryList& list) = 0;
  virtual int saveRestoreHistoryList(const HistoryList& list) = 0;

  virtual int saveBackupHistoryDetailList(const BackupFileList& list,
                                          const std::string& clientAutobackupId) = 0;
  virtual int saveRestoreHistoryDetailList(const BackupFileList& list,
                                           const std::string& clientRestoreId) = 0;

  // The whole detail list of the newest run other than currentRunId with the same from-folder,
  // from-file id and to-file id; `out` left alone when there is none.
  virtual int getLatestBackupHistoryDetailList(BackupFileList& out, const std::string& currentRunId,
                                               const std::string& fromFolder,
                                               const std::string& fromFileId,
                                               const std::string& toFileId) = 0;

  // count -1 = no limit, offset -1 = from the first entry. `count` of the Count functions is
  // left alone when the run has no file.
  virtual int getBackupHistoryDetailCount(std::int32_t& count, const std::string& runId) = 0;
  virtual int getBackupHistoryDetailList(BackupFileList& out, const std::string& runId,
                                         std::int32_t count, std::int64_t offset) = 0;
  virtual int getRestoreHistoryDetailCount(std::int32_t& count, const std::string& runId) = 0;
  virtual int getRestoreHistoryDetailList(BackupFileList& out, const std::string& runId,
                                          std::int32_t count, std::int64_t offset) = 0;
};
