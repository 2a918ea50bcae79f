/*
 * Runs one backup on its worker thread. It reports the start, finds the destination, walks the
 * from-folder into the entry list and marks the entries unchanged since the previous run. It then
 * opens the run on the service, creates the from-folder and hands the entries to sendEntries. The
 * run's ids and paths are copied from the shared record once, in the constructor, and the record
 * is changed only through updateRecord, under the history list's lock. A failure of a single entry
 * goes through failed and only decides the final code; any other failing step returns at once.
 */
#include "engine/BackupEngine.h"

#include <algorithm>

#include "engine/LocalWorkTimer.h"
#include "engine/PreviousRunIndex.h"
#include "engine/RunHistoryStore.h"
#include "engine/RunProgress.h"
#include "engine/SharedHistoryList.h"
#include "engine/WalkCountPublisher.h"
#include "foundation/Common.h"
#include "foundation/Error.h"
#include "foundation/ErrorInfo.h"
#include "foundation/Log.h"
#include "records/BackupFileList.h"
#include "records/BinaryData.h"
#include "records/FileData.h"
#include "records/FileList.h"
#include "records/HistoryData.h"
#include "serviceclient/AutobackupService.h"

namespace {

constexpr int kFoldersSkipped = 8028;  // folders with forbidden characters were left out

}  // namespace

BackupEngine::BackupEngine(RunServices services, HistoryData& record, BackupFileList& entries,
                           RunCounters& counters, const std::atomic<bool>& cancel,
                           bool includeHidden)
    : s_(std::move(services)),
      record_(record),
      entries_(entries),
      counters_(counters),
      cancel_(cancel),
      includeHidden_(includeHidden),
      throttle_(std::chrono::steady_clock::now()) {
  // These copies are taken under the history read lock, so the later steps read them without
  // locking.
  s_.history.read([&](const HistoryList&) {
    clientAutobackupId_ = record_.getClientAutobackupId();
    fromFolder_ = record_.getFromFolder();
    fromFileId_ = record_.getFromFileId();
    toFileId_ = record_.getToFileId();
  });
}

void BackupEngine::report(int code, const std::string& text, std::int32_t index, int value,
                          char errorStatus, long long size) {
  RunReport r;
  r.code = code;
  r.text = text;
  r.index = index;
  r.value = value;
  r.errorStatus = errorStatus;
  r.size = size;
  // Request workers report progress through this same method, so reports are passed on one at a
  // time.
  std::lock_guard<std::mutex> lock(reportMutex_);
  s_.progress.report(r);
}

int BackupEngine::updateRecord(const std::function<void(HistoryData&)>& change) {
  return s_.history.update([&](HistoryList&) { change(record_); });
}

int BackupEngine::saveDetailList() {
  auto start = std::chrono::steady_clock::now();
  int rc = s_.store.saveBackupHistoryDetailList(entries_, clientAutobackupId_);
  // The save's duration feeds the throttle, which spaces the next saves by it.
  throttle_.saved(start, std::chrono::steady_clock::now());
  ++detailSaves_;
  return rc;
}

int BackupEngine::saveDetailListIfDue() {
  LocalWorkTimer timer(counters_.localWorkNs);
  // A save that is not yet due counts as success; the list is stored by a later call.
  if (!throttle_.due(std::chrono::steady_clock::now())) return Code::kOk;
  return saveDetailList();
}

int BackupEngine::saveDetailListAtEnd() {
  LocalWorkTimer timer(counters_.localWorkNs);
  return saveDetailList();
}

int BackupEngine::searchTargetFile(ErrorInfo& errorInfo) {
  (void)errorInfo;  // the walk logs its own failures
  LocalWorkTimer timer(counters_.localWorkNs);
  counters_.fileCount = 0;
  FileList found;
  long long count = 0;
  long long size = 0;
  // The walk owns count and size; the display sees copies of them as it goes.
  WalkCountPublisher publisher(counters_);
  // Counts reach the display through the callback while the walk runs, and the publish after it
  // sends the final totals.
  int rc = Common::getFileList(
      found, fromFolder_, includeHidden_, true, &count, &size, &cancel_,
      [&publisher](long long c, long long s) { publisher.found(c, s); }, nullptr);
  publisher.publish(count, size);
  // Any other code ends the step; from here on searchTargetEnded is set on every return, whether
  // the step succeeds or not.
  if (rc != Code::kOk && rc != Code::kFileOpen && rc != Code::kDirOpen) {
    counters_.searchTargetEnded = true;
    return rc;
  }
  // The run goes on with what was listed, but cannot end as done.
  if (rc != Code::kOk) failed(rc);

  std::string parentPath;
  std::string name;
  // Entry paths are built on the from-folder's parent, so an entry directly in the from-folder has
  // the from-folder itself as its parent path, which is how Sending finds its parent.
  Common::getNameFromPath(&parentPath, name, fromFolder_, "/");

  BackupFileList base;
  // This is the latest saved list for the same client id, folder and ids; when it is empty,
  // nothing is compared and every entry is sent.
  rc = s_.store.getLatestBackupHistoryDetailList(base, clientAutobackupId_, fromFolder_,
                                                 fromFileId_, toFileId_);
  if (rc != Code::kOk) {
    counters_.searchTargetEnded = true;
    return rc;
  }
  PreviousRunIndex previous(base);

  // Each listed path becomes an entry with status '5' that is to be sent.
  for (std::int32_t i = 0; i < found.getFileDataCount(); ++i) {
    BackupFileData entry;
    entry.set(*found.getFileData(i), parentPath);
    // The path is remembered so that Sending marks the folder as not done once the folder is
    // created.
    if (found.getFileData(i)->getUnreadable()) unreadableFolders_.insert(entry.getFilePath());
    entry.setStatus('5');
    entry.setTarget(true);
    if (found.getFileData(i)->getType() == '3') {
      // Reading a FIFO or a device never ends, or never means the same twice.
      entry.setTarget(false);
      entry.setStatus('3');
    } else if (!previous.empty() && !entry.getFolderFlg()) {
      if (const BackupFileData* before = previous.take(entry.getFilePath())) {
        // The file must have the same time and size, and have ended done ('1') or unchanged ('4')
        // last run. For example, a file last sent with '1' that still has mtime 100 and size 10
        // becomes '4' and is not sent, while one that ended '2' is sent again.
        if (before->getMtime() == entry.getMtime() &&
            before->getFileSize() == entry.getFileSize() &&
            (before->getStatus() == '1' || before->getStatus() == '4')) {
          entry.setTarget(false);
          entry.setStatus('4');
        }
      }
    }
    // A failed add ends the walk, and the entries added so far stay in the list.
    rc = entries_.addBackupFileData(entry);
    if (rc != Code::kOk) {
      counters_.searchTargetEnded = true;
      return rc;
    }
    if (entry.getFolderFlg()) {
      entries_.addFolderCount(1);
    } else {
      entries_.addFileCount(1);
    }
    // The total includes the sizes of every entry, skipped and unchanged ones too, and it is the
    // size the service is told at the start.
    entries_.addFileSize(entry.getFileSize());
  }

  // One save after the walk, outside the throttle, stores the list before any request goes out.
  rc = saveDetailList();
  counters_.searchTargetEnded = true;
  return rc;
}

// Every cancel check returns 0, so a cancelled run is not an error.
int BackupEngine::run() {
  counters_.startTime = std::time(nullptr);
  ErrorInfo errorInfo;

  std::string shown;
  int rc = Common::convDatetimeToDatetimestr(shown, Common::getNowDate());
  if (rc != Code::kOk) return rc;
  report(RunReport::kStartTime, shown);
  if (cancelled()) return Code::kOk;
  report(RunReport::kEndTime, "");
  if (cancelled()) return Code::kOk;
  report(RunReport::kFromFolder, fromFolder_);
  if (cancelled()) return Code::kOk;

  S_FILE_ATTRIBUTE attribute;
  // The attribute is read only for the hidden check made before the from-folder is created.
  rc = Common::getFileAttribute(attribute, fromFolder_);
  if (rc != Code::kOk) return rc;
  if (cancelled()) return Code::kOk;

  FileData destination;
  rc = s_.service.getFileDetail(destination, s_.sessionId, toFileId_);
  if (rc != Code::kOk) return rc;
  report(RunReport::kToFolder, destination.getFilePath());
  if (cancelled()) return Code::kOk;

  // The entries and totals are cleared, so a reused list starts from zero before the walk.
  entries_.removeAll();
  entries_.setFolderCount(0);
  entries_.setFileCount(0);
  entries_.setFileSize(0);
  rc = searchTargetFile(errorInfo);
  if (rc != Code::kOk) return rc;

  const std::int32_t count = entries_.getBackupFileDataCount();
  counters_.fileCount = count;
  counters_.fileSize = entries_.getFileSize();
  report(RunReport::kFileCount, "", 0, count);
  report(RunReport::kFileSize, "", 0, 0, 0, entries_.getFileSize());
  if (cancelled()) return Code::kOk;

  // The autobackup id is cleared before the service opens the run, so a record whose start fails
  // carries no old id.
  rc = updateRecord([&](HistoryData& r) {
    r.setAutobackupId("");
    r.setFileCount(count);
    r.setFileSize(entries_.getFileSize());
  });
  if (rc != Code::kOk) return rc;
  if (cancelled()) return Code::kOk;

  rc = s_.service.autobackupStart(autobackupId_, s_.sessionId, clientAutobackupId_, fromFolder_,
                                  toFileId_, count, entries_.getFileSize());
  if (rc != Code::kOk) return rc;
  rc = updateRecord([&](HistoryData& r) { r.setAutobackupId(autobackupId_); });
  if (rc != Code::kOk) return rc;
  if (cancelled()) return Code::kOk;

  report(RunReport::kListReady, "", count);

  // A hidden from-folder is created only when hidden entries are included; otherwise fromFolderId_
  // stays empty and Sending registers no created from-folder.
  if (!(attribute.hidden && !includeHidden_)) {
    rc = s_.service.autobackupUpload(fromFolderId_, s_.sessionId, autobackupId_, toFileId_,
                                     fromFolder_, fromFolder_, includeHidden_, false, &errorInfo);
    if (rc != Code::kOk) {
      // The log entry names the from-folder, with size -1, under the destination.
      errorInfo.setFilePath(fromFolder_);
      errorInfo.setFileSize(-1);
      errorInfo.setParentId(toFileId_);
      errorInfo.writeErrorLog();
      return rc;
    }
  }

  bool skipped = false;
  bool cut = false;
  rc = sendEntries(skipped, cut);
  // A hard failure or a cancel decides the result first, then the first entry failure, and refused
  // names give 8028 only when nothing failed. For example, one refused folder plus one unreadable
  // file returns the unreadable file's code.
  if (rc != Code::kOk || cut) return rc;
  if (failure_ != Code::kOk) return failure_;
  return skipped ? kFoldersSkipped : Code::kOk;
}

// The first code wins, so a kDirOpen from the walk outlasts a later kBadFileTime.
void BackupEngine::failed(int code) {
  if (failure_ == Code::kOk) failure_ = code;
}
