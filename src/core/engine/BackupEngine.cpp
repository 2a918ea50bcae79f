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

constexpr int kNameRefused = 8011;     // the service refused a folder's or a file's name
constexpr int kFoldersSkipped = 8028;  // folders with forbidden characters were left out
constexpr int kNoSpace = 9001;         // not enough space on the service

const char* kSource = "Libs/BackupEngine";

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
  s_.progress.report(r);
}

int BackupEngine::updateRecord(const std::function<void(HistoryData&)>& change) {
  return s_.history.update([&](HistoryList&) { change(record_); });
}

int BackupEngine::saveDetailList() {
  auto start = std::chrono::steady_clock::now();
  int rc = s_.store.saveBackupHistoryDetailList(entries_, clientAutobackupId_);
  throttle_.saved(start, std::chrono::steady_clock::now());
  ++detailSaves_;
  return rc;
}

int BackupEngine::saveDetailListIfDue() {
  LocalWorkTimer timer(counters_.localWorkNs);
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
  int rc = Common::getFileList(
      found, fromFolder_, includeHidden_, true, &count, &size, &cancel_,
      [&publisher](long long c, long long s) { publisher.found(c, s); }, nullptr);
  publisher.publish(count, size);
  if (rc != Code::kOk && rc != Code::kFileOpen && rc != Code::kDirOpen) {
    counters_.searchTargetEnded = true;
    return rc;
  }
  // The run goes on with what was listed, but cannot end as done.
  if (rc != Code::kOk) failed(rc);

  std::string parentPath;
  std::string name;
  Common::getNameFromPath(&parentPath, name, fromFolder_, "/");

  BackupFileList base;
  rc = s_.store.getLatestBackupHistoryDetailList(base, clientAutobackupId_, fromFolder_,
                                                 fromFileId_, toFileId_);
  if (rc != Code::kOk) {
    counters_.searchTargetEnded = true;
    return rc;
  }
  PreviousRunIndex previous(base);

  for (std::int32_t i = 0; i < found.getFileDataCount(); ++i) {
    BackupFileData entry;
    entry.set(*found.getFileData(i), parentPath);
    if (found.getFileData(i)->getUnreadable()) unreadableFolders_.insert(entry.getFilePath());
    entry.setStatus('5');
    entry.setTarget(true);
    if (found.getFileData(i)->getType() == '3') {
      // Reading a FIFO or a device never ends, or never means the same twice.
      entry.setTarget(false);
      entry.setStatus('3');
    } else if (!previous.empty() && !entry.getFolderFlg()) {
      if (const BackupFileData* before = previous.take(entry.getFilePath())) {
        if (before->getMtime() == entry.getMtime() &&
            before->getFileSize() == entry.getFileSize() &&
            (before->getStatus() == '1' || before->getStatus() == '4')) {
          entry.setTarget(false);
          entry.setStatus('4');
        }
      }
    }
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
    entries_.addFileSize(entry.getFileSize());
  }

  rc = saveDetailList();
  counters_.searchTargetEnded = true;
  return rc;
}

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
  rc = Common::getFileAttribute(attribute, fromFolder_);
  if (rc != Code::kOk) return rc;
  if (cancelled()) return Code::kOk;

  FileData destination;
  rc = s_.service.getFileDetail(destination, s_.sessionId, toFileId_);
  if (rc != Code::kOk) return rc;
  report(RunReport::kToFolder, destination.getFilePath());
  if (cancelled()) return Code::kOk;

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

  folderIds_.clear();
  if (!(attribute.hidden && !includeHidden_)) {
    std::string folderId;
    rc = s_.service.autobackupUpload(folderId, s_.sessionId, autobackupId_, toFileId_, fromFolder_,
                                     fromFolder_, includeHidden_, false, &errorInfo);
    if (rc != Code::kOk) {
      errorInfo.setFilePath(fromFolder_);
      errorInfo.setFileSize(-1);
      errorInfo.setParentId(toFileId_);
      errorInfo.writeErrorLog();
      return rc;
    }
    folderIds_[fromFolder_] = folderId;
  }

  bool skipped = false;
  for (std::int32_t i = 0; i < count; ++i) {
    BackupFileData& entry = *entries_.getBackupFileData(i);
    if (cancelled()) {
      entry.setErrorStatus('1');
      return Code::kOk;
    }
    rc = sendEntry(i, entry, errorInfo, skipped);
    if (rc != Code::kOk || cancelledInEntry_) return rc;
    report(RunReport::kEntryProgress, "", i, 100);
    rc = saveDetailListIfDue();
    if (rc != Code::kOk) return rc;
    ++counters_.completedFileCount;
  }
  if (failure_ != Code::kOk) return failure_;
  return skipped ? kFoldersSkipped : Code::kOk;
}

void BackupEngine::failed(int code) {
  if (failure_ == Code::kOk) failure_ = code;
}

int BackupEngine::sendEntry(std::int32_t index, BackupFileData& entry, ErrorInfo& errorInfo,
                            bool& skipped) {
  if (!entry.getTarget()) {
    if (entry.getStatus() == '4') {
      report(RunReport::kEntryStatus, "", index, RunReport::kShowNoDifference);
    } else {
      entry.setStatus('3');
      report(RunReport::kEntryStatus, "", index, RunReport::kShowNone);
    }
    return Code::kOk;
  }

  const std::string& path = entry.getFilePath();
  entry.setStatus('2');
  report(RunReport::kEntryStatus, "", index, RunReport::kShowUploading);
  // Walk order lists a folder's entries right after it, so a parent left behind is done.
  if (!previousParent_.empty() && path.find(previousParent_) == std::string::npos) {
    folderIds_.erase(previousParent_);
  }
  std::string parentPath;
  std::string name;
  int rc = Common::getNameFromPath(&parentPath, name, path, "/");
  if (rc != Code::kOk) {
    entry.setErrorStatus('9');
    return rc;
  }
  previousParent_ = parentPath;

  auto parent = folderIds_.find(parentPath);
  if (parent == folderIds_.end()) {
    entry.setErrorStatus('9');
    Log2::writeErrorLog(kSource, "bwAutobackup_DoWork", __LINE__,
                        Error::getErrorMessage(Code::kSystem), s_.loginId.c_str(), "filePath",
                        path.c_str(), "fileSize", static_cast<long long>(entry.getFileSize()));
    return Code::kSystem;
  }
  if (!parent->second) {
    if (entry.getFolderFlg()) folderIds_[path] = std::nullopt;
    entry.setStatus('5');
    entry.setErrorStatus('3');
    report(RunReport::kEntryStatus, "", index, RunReport::kShowNotRun, '3');
    return Code::kOk;
  }
  const std::string parentId = *parent->second;

  if (entry.getFolderFlg()) {
    std::string folderId;
    rc = s_.service.autobackupUpload(folderId, s_.sessionId, autobackupId_, parentId, path,
                                     fromFolder_, includeHidden_, false, &errorInfo);
    if (rc != Code::kOk) {
      errorInfo.setFilePath(path);
      errorInfo.setFileSize(entry.getFileSize());
      errorInfo.setParentId(parentId);
      errorInfo.writeErrorLog();
      if (rc != kNameRefused) {
        entry.setErrorStatus('9');
        return rc;
      }
      entry.setErrorStatus('3');
      folderIds_[path] = std::nullopt;
      entry.setStatus('5');
      report(RunReport::kEntryStatus, "", index, RunReport::kShowNotRun, '3');
      skipped = true;
      return Code::kOk;
    }
    folderIds_[path] = folderId;
    if (unreadableFolders_.count(path) != 0) {
      entry.setErrorStatus('9');
      report(RunReport::kEntryStatus, "", index, RunReport::kShowNotDone, '9');
      failed(Code::kDirOpen);
      return Code::kOk;
    }
  } else {
    rc = sendFile(index, entry, parentId, name, errorInfo);
    if (rc != Code::kOk || cancelledInEntry_) return rc;
    if (entry.getErrorStatus() == '9') {
      report(RunReport::kEntryStatus, "", index, RunReport::kShowNotDone, '9');
      return Code::kOk;
    }
    if (entry.getErrorStatus() == '3') {
      report(RunReport::kEntryStatus, "", index, RunReport::kShowNotRun, '3');
      skipped = true;
      return Code::kOk;
    }
  }
  entry.setStatus('1');
  report(RunReport::kEntryStatus, "", index, RunReport::kShowDone);
  return Code::kOk;
}

int BackupEngine::sendFile(std::int32_t index, BackupFileData& entry, const std::string& parentId,
                           const std::string& name, ErrorInfo& errorInfo) {
  const std::string& path = entry.getFilePath();
  const std::string relative =
      path.size() > fromFolder_.size() ? path.substr(fromFolder_.size() + 1) : std::string();
  const long long size = entry.getFileSize();
  const long long parts = size <= 0 ? 1 : (size + kPartSize - 1) / kPartSize;
  bool partMissed = false;
  BinaryData data;
  for (long long k = 0; k < parts; ++k) {
    if (cancelled()) {
      entry.setErrorStatus('1');
      cancelledInEntry_ = true;
      return Code::kOk;
    }
    int rc = Common::readFile(data, path, k * kPartSize, kPartSize);
    if (rc == Code::kFileOpen || rc == Code::kDirOpen) {
      partMissed = true;
      continue;
    }
    if (rc != Code::kOk) {
      entry.setErrorStatus('9');
      return rc;
    }
    std::string fileId;
    rc = s_.service.autobackupUpload(fileId, s_.sessionId, autobackupId_, parentId, k * kPartSize,
                                     size, name, relative, entry.getAtime(), entry.getMtime(),
                                     entry.getHiddenFlg(), data, &errorInfo);
    if (rc != Code::kOk) {
      errorInfo.setFilePath(path);
      errorInfo.setFileSize(size);
      errorInfo.setParentId(parentId);
      errorInfo.writeErrorLog();
      if (rc == kNameRefused) {
        // As a refused folder name: this file is left out, the run goes on.
        entry.setStatus('5');
        entry.setErrorStatus('3');
        return Code::kOk;
      }
      entry.setErrorStatus(rc == kNoSpace ? '2' : '9');
      return rc;
    }
    counters_.completedFileSize += static_cast<long long>(data.getSize());
    int percent = static_cast<int>(static_cast<double>(k + 1) * (100.0 / parts));
    report(RunReport::kEntryProgress, "", index, std::min(percent, 99));
  }
  // A file that could not be read is not on the service: leave it "未完了" so that the next
  // run sends it again instead of taking it as unchanged.
  if (partMissed) {
    entry.setStatus('2');
    entry.setErrorStatus('9');
    failed(Code::kFileOpen);
  }
  return Code::kOk;
}
