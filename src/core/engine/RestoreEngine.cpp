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
#include "platform/FileWriting.h"
#include "platform/UniqueFd.h"
#include "records/BackupFileList.h"
#include "records/BinaryData.h"
#include "records/FileData.h"
#include "records/HistoryData.h"
#include "serviceclient/AutobackupService.h"

namespace {

const char* kSource = "Libs/RestoreEngine";
constexpr int kTemporaryNameTries = 10;

}  // namespace

RestoreEngine::RestoreEngine(RunServices services, HistoryData& record, BackupFileList& entries,
                             RunCounters& counters, const std::atomic<bool>& cancel)
    : s_(std::move(services)),
      entries_(entries),
      counters_(counters),
      cancel_(cancel),
      throttle_(std::chrono::steady_clock::now()) {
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
  auto start = std::chrono::steady_clock::now();
  int rc = s_.store.saveRestoreHistoryDetailList(entries_, clientRestoreId_);
  throttle_.saved(start, std::chrono::steady_clock::now());
  return rc;
}

int RestoreEngine::saveDetailListIfDue() {
  if (!throttle_.due(std::chrono::steady_clock::now())) return Code::kOk;
  return saveDetailList();
}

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
  for (std::int32_t i = 0; i < count; ++i) total += entries_.getBackupFileData(i)->getFileSize();
  counters_.fileCount = count;
  counters_.fileSize = total;
  counters_.searchTargetEnded = true;
  if (cancelled()) return Code::kOk;
  report(RunReport::kListReady, "", count);

  for (std::int32_t i = 0; i < count; ++i) {
    BackupFileData& entry = *entries_.getBackupFileData(i);
    if (cancelled()) {
      entry.setErrorStatus('1');
      return Code::kOk;
    }
    rc = restoreEntry(i, entry);
    if (rc != Code::kOk || cancelledInEntry_) return rc;
    report(RunReport::kEntryProgress, "", i, 100);
    rc = saveDetailListIfDue();
    if (rc != Code::kOk) return rc;
    ++counters_.completedFileCount;
  }
  return refused_ ? Code::kSystem : Code::kOk;
}

int RestoreEngine::restoreEntry(std::int32_t index, BackupFileData& entry) {
  if (!notExistDownload_ && !entry.getTarget()) {
    entry.setStatus('3');
    report(RunReport::kEntryStatus, "", index, RunReport::kShowNone);
    return Code::kOk;
  }
  entry.setStatus('2');
  entry.setTarget(true);
  report(RunReport::kEntryStatus, "", index, RunReport::kShowRestoring);

  std::vector<std::string> components;
  if (!RestorePath::split(entry.getFileRelativePath(), components)) {
    refuse(index, entry, "fileRelativePath");
    return Code::kOk;
  }

  // Every step below goes from a descriptor of the folder above it and never follows a link,
  // so a link already in the destination cannot lead a write outside it.
  UniqueFd folder(::open(toFolder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) {
    entry.setErrorStatus('9');
    TESSARA_LOG_ERROR("bwRestore_DoWork", Code::kDirCreate);
    return Code::kDirCreate;
  }
  const std::size_t folders = entry.getFolderFlg() ? components.size() : components.size() - 1;
  for (std::size_t c = 0; c < folders; ++c) {
    int next = -1;
    const RestorePath::Open opened = RestorePath::openFolder(folder.get(), components[c], next);
    if (opened == RestorePath::Open::kLink) {
      refuse(index, entry, "symlinkInDestination");
      return Code::kOk;
    }
    if (opened != RestorePath::Open::kOk) {
      entry.setErrorStatus('9');
      TESSARA_LOG_ERROR("bwRestore_DoWork", Code::kDirCreate);
      return Code::kDirCreate;
    }
    folder.reset(next);
  }

  if (!entry.getFolderFlg()) {
    if (RestorePath::isLink(folder.get(), components.back())) {
      refuse(index, entry, "symlinkInDestination");
      return Code::kOk;
    }
    int rc = restoreFile(index, entry, folder.get(), components.back());
    if (rc != Code::kOk || cancelledInEntry_) return rc;
    if (entry.getErrorStatus() == '9') return Code::kOk;  // refused, the run goes on
  } else if (!setTimes(folder.get(), entry)) {
    entry.setErrorStatus('9');
    TESSARA_LOG_ERROR("bwRestore_DoWork", Code::kSetTimes);
    return Code::kSetTimes;
  }
  entry.setStatus('1');
  report(RunReport::kEntryStatus, "", index, RunReport::kShowDone);
  return Code::kOk;
}

void RestoreEngine::refuse(std::int32_t index, BackupFileData& entry, const char* reason) {
  entry.setErrorStatus('9');
  refused_ = true;
  Log2::writeErrorLog(kSource, "bwRestore_DoWork", __LINE__, Error::getErrorMessage(Code::kSystem),
                      s_.loginId.c_str(), "fileRelativePath", entry.getFileRelativePath().c_str(),
                      "refused", reason);
  report(RunReport::kEntryStatus, "", index, RunReport::kShowNotDone);
}

bool RestoreEngine::setTimes(int fd, const BackupFileData& entry) {
  const timespec times[2] = {{static_cast<time_t>(entry.getAtime()), 0},
                             {static_cast<time_t>(entry.getMtime()), 0}};
  return ::futimens(fd, times) == 0;
}

int RestoreEngine::restoreFile(std::int32_t index, BackupFileData& entry, int folderFd,
                               const std::string& name) {
  // A name of our own beside the destination; O_EXCL never follows or reuses what is there.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < kTemporaryNameTries && fd < 0; ++attempt) {
    temporary = RestorePath::temporaryName(name, std::time(nullptr), attempt);
    fd = ::openat(folderFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  UniqueFd file(fd);
  // Declared after the descriptor, so a part still being written ends before it closes.
  struct DrainFirst {
    PartWriter& writer;
    ~DrainFirst() { writer.drain(); }
  } drainFirst{writer_};
  if (file.get() < 0) {
    entry.setErrorStatus('9');
    const int code = errno == EEXIST ? Code::kFileName : Code::kFileOpen;
    TESSARA_LOG_ERROR("bwRestore_DoWork", code);
    return code;
  }

  const long long size = std::max<long long>(0, entry.getFileSize());
  const long long parts = size <= 0 ? 1 : (size + kPartSize - 1) / kPartSize;
  BinaryData data;
  for (long long k = 0; k < parts; ++k) {
    if (cancelled()) {
      entry.setErrorStatus('1');
      cancelledInEntry_ = true;
      return Code::kOk;
    }
    int rc = s_.service.autobackupDownload(data, s_.sessionId, k * kPartSize, kPartSize,
                                           entry.getFileId(), targetDate_);
    if (rc != Code::kOk) {
      entry.setErrorStatus('9');
      return rc;
    }
    const auto received = static_cast<long long>(data.size());
    // Every part but the last is whole, and the last ends the listed size exactly: a part
    // short, empty or too long is never written as the file.
    const long long expected = std::min(kPartSize, size - k * kPartSize);
    if (received != expected) {
      Log2::writeErrorLog(kSource, "bwRestore_DoWork", __LINE__,
                          Error::getErrorMessage(Code::kSystem), s_.loginId.c_str(),
                          "fileRelativePath", entry.getFileRelativePath().c_str(), "offset",
                          k * kPartSize, "received", received);
      refuse(index, entry, "partSize");
      return Code::kOk;
    }
    // A one-part file has nothing to overlap its write with.
    const bool written = parts == 1 ? FileWriting::writeAll(file.get(), data.view())
                                    : writer_.hand(file.get(), std::move(data));
    if (!written) {
      entry.setErrorStatus('9');
      TESSARA_LOG_ERROR("bwRestore_DoWork", Code::kFileWrite);
      return Code::kFileWrite;
    }
    counters_.completedFileSize += received;
    report(RunReport::kEntryProgress, "", index,
           static_cast<int>(std::min<long long>(99, (k + 1) * 100 / parts)));
  }
  if (!writer_.drain()) {
    entry.setErrorStatus('9');
    TESSARA_LOG_ERROR("bwRestore_DoWork", Code::kFileWrite);
    return Code::kFileWrite;
  }
  if (!setTimes(file.get(), entry)) {
    entry.setErrorStatus('9');
    TESSARA_LOG_ERROR("bwRestore_DoWork", Code::kSetTimes);
    return Code::kSetTimes;
  }
  if (::fsync(file.get()) != 0 || file.close() != 0) {
    entry.setErrorStatus('9');
    TESSARA_LOG_ERROR("bwRestore_DoWork", Code::kFileWrite);
    return Code::kFileWrite;
  }
  // rename replaces the old file in one step: there is never a moment without it.
  if (::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) {
    entry.setErrorStatus('9');
    Log2::writeErrorLog(kSource, "bwRestore_DoWork", __LINE__,
                        Error::getErrorMessage(Code::kFileRename), s_.loginId.c_str(), "tmppath",
                        temporary.c_str(), "filepath", entry.getFileRelativePath().c_str());
    return Code::kFileRename;
  }
  return Code::kOk;
}
