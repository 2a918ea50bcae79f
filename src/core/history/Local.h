#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

class BackupFileList;
class HistoryList;

// The run histories of an account: the backup and restore run lists
// (saveDir/accountId/"ORB{Backup,Restore}HistoryList.dat") and each run's file list
// (saveDir/accountId/runId/"ORB{Backup,Restore}HistoryFileList.dat"). An empty saveDir means
// the working directory. Lists are stored in the caller's order (run lists newest first).
//
// Readers append to the list given: `count` -1 reads without limit, otherwise reading stops
// once the list holds `count` entries (entries it held before count too); `offset` -1 starts
// at the first entry, otherwise entries before index `offset` are skipped. A missing file
// reads as no entries (0). A damaged run list is read from its sound ".old" copy, else moved
// aside and read as no entries (0; localfiles/DamagedFile), so that it locks nobody out. A
// damaged file list stops the reading: the entries read so far stay in the list and the result
// is 1102 (only that run's details suffer).
//
// Thread safety: every function may be called from any thread; saves of the same file are
// serialized. A run list shared by several runs is guarded by historyListMutex(): hold it
// across each change of the in-memory list and its save.
class Local {
 public:
  static constexpr const char* kBackupHistoryListFile = "ORBBackupHistoryList.dat";
  static constexpr const char* kRestoreHistoryListFile = "ORBRestoreHistoryList.dat";
  static constexpr const char* kBackupHistoryFileListFile = "ORBBackupHistoryFileList.dat";
  static constexpr const char* kRestoreHistoryFileListFile = "ORBRestoreHistoryFileList.dat";

  enum class Kind { kBackup, kRestore };

  // The mutex of one run list, the same object for the same saveDir, account and kind.
  // Lives for the whole process.
  static std::mutex& historyListMutex(const std::string& saveDir, const std::string& accountId,
                                      Kind kind);

  // ---- Run lists ----
  static int getBackupHistoryList(HistoryList& list, const std::string& saveDir,
                                  const std::string& accountId, std::int32_t count,
                                  std::int64_t offset);
  static int saveBackupHistoryList(const HistoryList& list, const std::string& saveDir,
                                   const std::string& accountId);
  static int getRestoreHistoryList(HistoryList& list, const std::string& saveDir,
                                   const std::string& accountId, std::int32_t count,
                                   std::int64_t offset);
  static int saveRestoreHistoryList(const HistoryList& list, const std::string& saveDir,
                                    const std::string& accountId);

  // ---- File lists of one run (runId: the clientAutobackupId or clientRestoreId) ----
  // The file's entry count; `count` is left as it was when there is no file.
  static int getBackupHistoryDetailCount(std::int32_t& count, const std::string& saveDir,
                                         const std::string& accountId, const std::string& runId);
  static int getBackupHistoryDetailList(BackupFileList& list, const std::string& saveDir,
                                        const std::string& accountId, const std::string& runId,
                                        std::int32_t count, std::int64_t offset);
  static int saveBackupHistoryDetailList(const BackupFileList& list, const std::string& saveDir,
                                         const std::string& accountId, const std::string& runId);
  static int getRestoreHistoryDetailCount(std::int32_t& count, const std::string& saveDir,
                                          const std::string& accountId, const std::string& runId);
  static int getRestoreHistoryDetailList(BackupFileList& list, const std::string& saveDir,
                                         const std::string& accountId, const std::string& runId,
                                         std::int32_t count, std::int64_t offset);
  static int saveRestoreHistoryDetailList(const BackupFileList& list, const std::string& saveDir,
                                          const std::string& accountId, const std::string& runId);

  // The whole file list of the newest run in the backup run list, other than currentRunId,
  // of the same folder (fromFolder and fromFileId) to the same destination (toFileId). 0 with
  // the list unchanged when there is none. A damaged run list or file list is used as far as
  // it could be read (logged): a file missing from it is merely sent again.
  static int getLatestBackupHistoryDetailList(BackupFileList& list, const std::string& currentRunId,
                                              const std::string& fromFolder,
                                              const std::string& fromFileId,
                                              const std::string& toFileId,
                                              const std::string& saveDir,
                                              const std::string& accountId);

  // ---- Paths (directories on the way are created 0700) ----
  // 1001 for an empty account id or run id (or one that is not a single path component),
  // 1203 when a directory cannot be made; `out` is then empty.
  static int getBackupHistoryListFilepath(std::string& out, const std::string& saveDir,
                                          const std::string& accountId);
  static int getRestoreHistoryListFilepath(std::string& out, const std::string& saveDir,
                                           const std::string& accountId);
  static int getBackupHistoryFileListFilepath(std::string& out, const std::string& saveDir,
                                              const std::string& accountId,
                                              const std::string& runId);
  static int getRestoreHistoryFileListFilepath(std::string& out, const std::string& saveDir,
                                               const std::string& accountId,
                                               const std::string& runId);

  // ---- The file contents (used by the functions above, the fuzzers and the tests) ----
  // Readers: 0, 1002 (memory) or 1102 (damaged), appending as described above.
  static int readBackupHistoryList(std::string_view bytes, HistoryList& list, std::int32_t count,
                                   std::int64_t offset);
  static int readRestoreHistoryList(std::string_view bytes, HistoryList& list, std::int32_t count,
                                    std::int64_t offset);
  static int readBackupHistoryFileList(std::string_view bytes, BackupFileList& list,
                                       std::int32_t count, std::int64_t offset);
  static int readRestoreHistoryFileList(std::string_view bytes, BackupFileList& list,
                                        std::int32_t count, std::int64_t offset);
  static std::string backupHistoryListBytes(const HistoryList& list);
  static std::string restoreHistoryListBytes(const HistoryList& list);
  static std::string backupHistoryFileListBytes(const BackupFileList& list);
  static std::string restoreHistoryFileListBytes(const BackupFileList& list);
};
