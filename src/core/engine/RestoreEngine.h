#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/DetailSaveThrottle.h"
#include "engine/RunCounters.h"
#include "engine/RunServices.h"
#include "serviceclient/FilePart.h"

class BackupFileData;
class BackupFileList;
class HistoryData;

// The work of one restore run, on its worker thread: each entry of the list is downloaded in
// 2 MiB parts into a new temporary file beside its destination and renamed over it, and gets
// its recorded times. Nothing is written outside the record's to-folder: an entry whose
// relative path could leave it, or that would be reached through a symbolic link already in
// the destination, is refused (status '2', error status '9') and the run goes on, ending with
// 9999. So is an entry whose parts do not add up to its listed size. A cancelled or failed
// download never replaces the local file.
// Up to parallelRequests part downloads are in flight, across files and across the parts of
// one file, each on a connection of its own; each part is written at its offset.
// Result codes: 0 (also when cancelled) or the code of the failing step.
class RestoreEngine {
 public:
  static constexpr long long kPartSize = kFilePartSize;

  RestoreEngine(RunServices services, HistoryData& record, BackupFileList& entries,
                RunCounters& counters, const std::atomic<bool>& cancel);

  int run();
  // The save that ends every run. 0 or the save's code.
  int saveDetailListAtEnd();

 private:
  struct Receiving;
  // Fails the entry without ending the run; the run ends with 9999.
  void refuse(std::int32_t index, BackupFileData& entry, const char* reason);
  static bool setTimes(int fd, const BackupFileData& entry);
  // Downloads every entry (RestoreEngineReceiving.cpp); the code that ended the run, 0 when
  // none; `cut`: the cancel ended it.
  int receiveEntries(bool& cut);
  int saveDetailListIfDue();
  int saveDetailList();
  void report(int code, const std::string& text = std::string(), std::int32_t index = 0,
              int value = 0);
  bool cancelled() const { return cancel_.load(); }

  RunServices s_;
  BackupFileList& entries_;
  RunCounters& counters_;
  const std::atomic<bool>& cancel_;

  std::string clientRestoreId_;
  std::string fromFileId_;
  std::string toFolder_;
  std::string targetDate_;
  bool notExistDownload_ = false;

  DetailSaveThrottle throttle_;
  bool refused_ = false;
};
