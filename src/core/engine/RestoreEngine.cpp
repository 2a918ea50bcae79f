/*
 * Holds the restore run's outline. The constructor copies the record's restore fields. run()
 * reports the start, the folders and the totals, then hands the downloads to receiveEntries().
 * Every detail-list save goes through the throttle. A cancel seen between reports returns 0 at
 * once. A refused entry turns an otherwise clean run into kSystem.
 */
#include "engine/RestoreEngine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include "engine/RestorePath.h"
#include "engine/RunHistoryStore.h"
#include "engine/RunProgress.h"
#include "engine/SharedHistoryList.h"
#include "foundation/Common.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "platform/UniqueFd.h"
#include "records/BackupFileList.h"
#include "records/BinaryData.h"
#include "records/FileData.h"
#include "records/HistoryData.h"
#include "serviceclient/AutobackupService.h"

namespace {

const char* kSource = "Libs/RestoreEngine";

}  // namespace

RestoreEngine::RestoreEngine(RunServices services, HistoryData& record, BackupFileList& entries,
                             RunCounters& counters, const std::atomic<bool>& cancel)
    : s_(std::move(services)),
      entries_(entries),
      counters_(counters),
      cancel_(cancel),
      throttle_(std::chrono::steady_clock::now()) {
  // The fields are copied inside the callback, and no reference to `record` is kept afterward.
  s_.history.read([&](const HistoryList&) {
    clientRestoreId_ = record.getClientRestoreId();
    fromFileId_ = record.getFromFileId();
    toFolder_ = record.getToFolder();
    targetDate_ = record.getTargetDate();
    notExistDownload_ = record.getNotExistDownloadFlg();
  });
}

void RestoreEngine::report(int code, const std::string& text, std::int32_t index, int value) {
  RunReport r;
  r.code = code;
  r.text = text;
  r.index = index;
  r.value = value;
  s_.progress.report(r);
}

int RestoreEngine::saveDetailList() {
  // start is taken before the save, and saved() runs whatever rc is, so a failing save is charged
  // to the throttle too.
  auto start = std::chrono::steady_clock::now();
  int rc = s_.store.saveRestoreHistoryDetailList(entries_, clientRestoreId_);
  throttle_.saved(start, std::chrono::steady_clock::now());
  return rc;
}

int RestoreEngine::saveDetailListIfDue() {
  // When the save is not due, kOk comes back, so a skipped save never counts as a failure.
  if (!throttle_.due(std::chrono::steady_clock::now())) return Code::kOk;
  return saveDetailList();
}

// This bypasses due(), so the final save always runs.
int RestoreEngine::saveDetailListAtEnd() { return saveDetailList(); }

int RestoreEngine::run() {
  counters_.startTime = std::time(nullptr);
  std::string shown;
  int rc = Common::convDatetimeToDatetimestr(shown, Common::getNowDate());
  if (rc != Code::kOk) return rc;
  report(RunReport::kStartTime, shown);
  if (cancelled()) return Code::kOk;
  report(RunReport::kEndTime, "");
  if (cancelled()) return Code::kOk;

  FileData item;
  rc = s_.service.getFileDetail(item, s_.sessionId, fromFileId_);
  if (rc != Code::kOk) return rc;
  report(RunReport::kFromFolder, item.getFilePath());
  if (cancelled()) return Code::kOk;
  report(RunReport::kToFolder, toFolder_);
  if (cancelled()) return Code::kOk;

  const std::int32_t count = entries_.getBackupFileDataCount();
  long long total = 0;
  // The sum covers every entry, including folders and entries later skipped as not targeted.
  for (std::int32_t i = 0; i < count; ++i) total += entries_.getBackupFileData(i)->getFileSize();
  counters_.fileCount = count;
  counters_.fileSize = total;
  counters_.searchTargetEnded = true;
  if (cancelled()) return Code::kOk;
  report(RunReport::kListReady, "", count);

  bool cut = false;
  rc = receiveEntries(cut);
  // A failure or the cancel returns before refused_ is checked, so a cancelled run returns 0 even
  // when entries were refused.
  if (rc != Code::kOk || cut) return rc;
  return refused_ ? Code::kSystem : Code::kOk;
}

void RestoreEngine::refuse(std::int32_t index, BackupFileData& entry, const char* reason) {
  // Only the error status is set here; the entry keeps the status its caller gave it.
  entry.setErrorStatus('9');
  refused_ = true;
  Log2::writeErrorLog(kSource, "bwRestore_DoWork", __LINE__, Error::getErrorMessage(Code::kSystem),
                      s_.loginId.c_str(), "fileRelativePath", entry.getFileRelativePath().c_str(),
                      "refused", reason);
  report(RunReport::kEntryStatus, "", index, RunReport::kShowNotDone);
}

bool RestoreEngine::setTimes(int fd, const BackupFileData& entry) {
  // The first element is the access time and the second the modification time, as futimens takes
  // them, both with zero nanoseconds.
  const timespec times[2] = {{static_cast<time_t>(entry.getAtime()), 0},
                             {static_cast<time_t>(entry.getMtime()), 0}};
  // This is false whenever futimens fails, with errno left for the caller.
  return ::futimens(fd, times) == 0;
}
