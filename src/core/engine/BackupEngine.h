#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>

#include "engine/DetailSaveThrottle.h"
#include "engine/RunCounters.h"
#include "engine/RunServices.h"
#include "serviceclient/FilePart.h"

class BackupFileData;
class BackupFileList;
class ErrorInfo;
class HistoryData;

// The work of one backup run, on its worker thread: walk the from-folder, compare it with the
// folder's previous run, open the run on the service, create every folder and send the new
// and changed files in 2 MiB parts. The record and entry list belong to the run controller;
// the record lives in the shared history list and is only changed under its lock.
// Up to parallelRequests requests are in flight, each on a connection of its own: a folder is
// created once its parent is, a file's parts go in order over one connection, and the entry
// list, its statuses and the reports per entry are those of one request at a time.
// Result codes: 0 (also when cancelled), 8028 when folders or files were refused by name, else the
// code of the failing step. The entry at fault carries its error status. An entry that fails
// alone (a folder that cannot be listed, a file that cannot be read) does not stop the run,
// but the run ends with the code of the first such failure: it is never taken as done.
class BackupEngine {
 public:
  static constexpr long long kPartSize = kFilePartSize;

  BackupEngine(RunServices services, HistoryData& record, BackupFileList& entries,
               RunCounters& counters, const std::atomic<bool>& cancel, bool includeHidden);

  // REQUIRES: the record's from-folder, from-file id, to-file id and client autobackup id are
  // not changed by anyone while the run goes.
  int run();
  // Enumeration and change detection alone (step of run()).
  int searchTargetFile(ErrorInfo& errorInfo);
  // The save that ends every run, whatever its outcome. 0 or the save's code.
  int saveDetailListAtEnd();

  int detailSaveCount() const { return detailSaves_; }

 private:
  struct Sending;
  // Sends every entry with up to parallelRequests requests in flight (BackupEngineSending.cpp).
  // Returns the code that ended the run, 0 when none; `skipped`: names were refused; `cut`:
  // the cancel ended it.
  int sendEntries(bool& skipped, bool& cut);
  int saveDetailList();
  int saveDetailListIfDue();
  void report(int code, const std::string& text = std::string(), std::int32_t index = 0,
              int value = 0, char errorStatus = 0, long long size = 0);
  bool cancelled() const { return cancel_.load(); }
  int updateRecord(const std::function<void(HistoryData&)>& change);
  // Remembers the first entry that failed without ending the run.
  void failed(int code);

  RunServices s_;
  HistoryData& record_;
  BackupFileList& entries_;
  RunCounters& counters_;
  const std::atomic<bool>& cancel_;
  bool includeHidden_;

  std::string clientAutobackupId_;
  std::string fromFolder_;
  std::string fromFileId_;
  std::string toFileId_;
  std::string autobackupId_;

  std::string fromFolderId_;  // empty: the from-folder was not created
  DetailSaveThrottle throttle_;
  int detailSaves_ = 0;
  int failure_ = 0;
  std::mutex reportMutex_;                             // the requests' workers report too
  std::unordered_set<std::string> unreadableFolders_;  // paths the walk could not list
};
