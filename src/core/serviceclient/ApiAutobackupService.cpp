/*
 * Implements AutobackupService by forwarding each call to the Api function of the same name,
 * adding the stored context_ as the context argument. Most methods pass their arguments through as
 * they are. autobackupStart range-checks fileCount and narrows it to int. autobackupEnd hands Api
 * a local copy of the record. The chunk-upload overload narrows both times to long. Every method
 * returns Api's code unchanged, so callers see exactly the codes Api produces.
 */
#include "serviceclient/ApiAutobackupService.h"

#include <climits>

#include "foundation/Error.h"
#include "records/HistoryData.h"

int ApiAutobackupService::getFileDetail(FileData& out, const std::string& sessionId,
                                        const std::string& fileId) {
  // Api::getFileDetail refuses an empty sessionId or fileId with kBadArgument. Otherwise it runs
  // one transaction: connect, request with retries, then disconnect.
  return Api::getFileDetail(out, context_, sessionId, fileId);
}

int ApiAutobackupService::autobackupStart(std::string& autobackupId, const std::string& sessionId,
                                          const std::string& clientAutobackupId,
                                          const std::string& fromFolder,
                                          const std::string& toFolderId, long long fileCount,
                                          long long fileSize) {
  // Api takes the count as int, so a count outside 0..INT_MAX is refused with kBadArgument before
  // anything is sent, rather than being cut down by the cast below. For example, with a 32-bit
  // int, 3000000000 is refused and 2147483647 passes. fileSize stays long long and is not checked
  // here.
  if (fileCount < 0 || fileCount > INT_MAX) return Code::kBadArgument;
  return Api::autobackupStart(autobackupId, context_, sessionId, clientAutobackupId, fromFolder,
                              toFolderId, static_cast<int>(fileCount), fileSize);
}

int ApiAutobackupService::autobackupEnd(const HistoryData& record, const std::string& sessionId,
                                        const std::string& autobackupId, char errorStatus) {
  // Api receives a local copy, so nothing Api does to the record can reach the caller's const
  // record.
  HistoryData copy = record;
  return Api::autobackupEnd(copy, context_, sessionId, autobackupId, errorStatus);
}

int ApiAutobackupService::autobackupUpload(std::string& idOut, const std::string& sessionId,
                                           const std::string& autobackupId,
                                           const std::string& parentId, const std::string& path,
                                           const std::string& basePath, bool hidden, bool recursive,
                                           ErrorInfo* errorInfo) {
  // The whole-path overload passes hidden, recursive and errorInfo straight through, and fills
  // idOut.
  return Api::autobackupUpload(idOut, context_, sessionId, autobackupId, parentId, path, basePath,
                               hidden, recursive, errorInfo);
}

int ApiAutobackupService::autobackupUpload(std::string& idOut, const std::string& sessionId,
                                           const std::string& autobackupId,
                                           const std::string& parentId, long long offset,
                                           long long fileSize, const std::string& name,
                                           const std::string& relativePath, long long atime,
                                           long long mtime, bool hidden, const BinaryData& data,
                                           ErrorInfo* errorInfo) {
  // The times are narrowed with static_cast<long>. Where long is as wide as long long, they reach
  // Api unchanged.
  return Api::autobackupUpload(idOut, context_, sessionId, autobackupId, parentId, offset, fileSize,
                               name, relativePath, static_cast<long>(atime),
                               static_cast<long>(mtime), hidden, data, errorInfo);
}

int ApiAutobackupService::autobackupDownload(BinaryData& out, const std::string& sessionId,
                                             long long offset, long long size,
                                             const std::string& fileId,
                                             const std::string& targetDate) {
  // offset and size stay long long all the way to Api. targetDate is passed as given.
  return Api::autobackupDownload(out, context_, sessionId, offset, size, fileId, targetDate);
}

int ApiAutobackupService::getRestorePointList(RestorePointList& out, const std::string& sessionId,
                                              const std::string& fileId) {
  return Api::getRestorePointList(out, context_, sessionId, fileId);
}

int ApiAutobackupService::getRestoreFileList(BackupFileList& out, const std::string& sessionId,
                                             const std::string& fromFileId,
                                             const std::string& targetDate, int limit, int offset,
                                             const std::string& folderPath) {
  // limit and offset are plain int here, unlike the long long offsets of the file-transfer calls.
  return Api::getRestoreFileList(out, context_, sessionId, fromFileId, targetDate, limit, offset,
                                 folderPath);
}
