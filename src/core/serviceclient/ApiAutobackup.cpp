// Api: automatic-backup runs, their histories and restore points.
#include <sys/stat.h>

#include <set>
#include <utility>

#include "foundation/Common.h"
#include "foundation/ErrorInfo.h"
#include "records/BackupFileList.h"
#include "records/BinaryData.h"
#include "records/FileData.h"
#include "records/FileList.h"
#include "records/HistoryData.h"
#include "records/HistoryList.h"
#include "records/RestorePointList.h"
#include "serviceclient/Api.h"
#include "serviceclient/ApiInternal.h"

using namespace ApiInternal;

namespace {

// Logs the failing function's name together with the code and returns kBadArgument. This happens
// before any context or connection is used.
int badArgument(const char* function) {
  TESSARA_LOG_ERROR(function, Code::kBadArgument);
  return Code::kBadArgument;
}

using VisitedFolders = std::set<std::pair<dev_t, ino_t>>;

// Uploads one local entry and, for a recursive folder, everything below it. A file goes through
// autobackupUploadFile. A folder is created first, and its children are then uploaded under the
// new folder's id, always recursively. visited holds the (device, inode) pairs of the folders
// already walked; it is shared by the whole walk of one top-level call. The first failure stops
// the walk and is returned, and entries uploaded before it stay on the service.
int uploadEntry(std::string& id, const ApiContext& context, const std::string& sessionId,
                const std::string& autobackupId, const std::string& parentId,
                const std::string& path, const std::string& basePath, bool includeHidden,
                bool recursive, ErrorInfo* errorInfo, VisitedFolders& visited) {
  S_FILE_ATTRIBUTE attribute;
  int rc = Common::getFileAttribute(attribute, path, errorInfo);
  if (rc != Code::kOk) return rc;
  if (!attribute.isDir) {
    return Api::autobackupUploadFile(id, context, sessionId, autobackupId, parentId, path, basePath,
                                     errorInfo);
  }
  // The folder is created on the service even when recursive is false; only its contents are
  // skipped.
  rc = Api::autobackupUploadFolder(id, context, sessionId, autobackupId, parentId, path, errorInfo);
  if (rc != Code::kOk || !recursive) return rc;

  // A link back up the tree is created once and not walked again.
  struct stat st {};
  // stat follows links, so a link to an ancestor reports the ancestor's device and inode. For
  // example, /a/b/link pointing to /a finds /a's pair already recorded and returns kOk. If stat
  // fails, the folder is walked without being recorded.
  if (::stat(path.c_str(), &st) == 0 && !visited.emplace(st.st_dev, st.st_ino).second) {
    return Code::kOk;
  }
  FileList entries;
  rc = Common::getFileList(entries, path, includeHidden, false, errorInfo);
  if (rc != Code::kOk) return rc;
  // Each child writes its own childId, so id keeps the new folder's id for the caller. folderId is
  // the parent of every child.
  const std::string folderId = id;
  for (std::int32_t i = 0; i < entries.getFileDataCount(); ++i) {
    std::string childId;
    rc = uploadEntry(childId, context, sessionId, autobackupId, folderId,
                     entries.getFileData(i)->getFilePath(), basePath, includeHidden, true,
                     errorInfo, visited);
    if (rc != Code::kOk) return rc;
  }
  return Code::kOk;
}

}  // namespace

int Api::getAutobackupHistoryList(HistoryList& list, const ApiContext& context,
                                  const std::string& sessionId, int limit, long long offset) {
  if (!hasContext(context) || sessionId.empty()) return badArgument("getAutobackupHistoryList");
  // No ErrorInfo is passed, so a failure here is reported only by its return code.
  return transact(context, kAttempts, nullptr, [&](Transmission& t) {
    return t.getAutobackupHistoryList(list, sessionId, limit, offset);
  });
}

int Api::getAutobackupHistoryDetailList(BackupFileList& list, const ApiContext& context,
                                        const std::string& sessionId,
                                        const std::string& autobackupId, int limit,
                                        long long offset) {
  if (!hasContext(context) || sessionId.empty() || autobackupId.empty()) {
    return badArgument("getAutobackupHistoryDetailList");
  }
  return transact(context, kAttempts, nullptr, [&](Transmission& t) {
    return t.getAutobackupHistoryDetailList(list, sessionId, autobackupId, limit, offset);
  });
}

int Api::getRestorePointList(RestorePointList& list, const ApiContext& context,
                             const std::string& sessionId, const std::string& fileId) {
  if (!hasContext(context) || sessionId.empty() || fileId.empty()) {
    return badArgument("getRestorePointList");
  }
  return transact(context, kAttempts, nullptr,
                  [&](Transmission& t) { return t.getRestorePointList(list, sessionId, fileId); });
}

int Api::getRestoreFileList(BackupFileList& list, const ApiContext& context,
                            const std::string& sessionId, const std::string& fromFileId,
                            const std::string& targetDate, int limit, long long offset,
                            const std::string& folderPath) {
  if (!hasContext(context) || sessionId.empty() || fromFileId.empty() || targetDate.empty()) {
    return badArgument("getRestoreFileList");
  }
  return transact(context, kAttempts, nullptr, [&](Transmission& t) {
    return t.getRestoreFileList(list, sessionId, fromFileId, targetDate, limit, offset, folderPath);
  });
}

int Api::autobackupStart(std::string& autobackupId, const ApiContext& context,
                         const std::string& sessionId, const std::string& clientAutobackupId,
                         const std::string& fromFolder, const std::string& toFolderId,
                         int fileCount, long long fileSize) {
  // Negative counts or sizes are refused before anything is sent. Zero is allowed.
  if (!hasContext(context) || sessionId.empty() || clientAutobackupId.empty() ||
      fromFolder.empty() || toFolderId.empty() || fileCount < 0 || fileSize < 0) {
    return badArgument("autobackupStart");
  }
  return transact(context, kAttempts, nullptr, [&](Transmission& t) {
    return t.autobackupStart(autobackupId, sessionId, clientAutobackupId, fromFolder, toFolderId,
                             fileCount, fileSize);
  });
}

int Api::autobackupEnd(HistoryData& history, const ApiContext& context,
                       const std::string& sessionId, const std::string& autobackupId,
                       char errorStatus) {
  if (!hasContext(context) || sessionId.empty() || autobackupId.empty()) {
    return badArgument("autobackupEnd");
  }
  return transact(context, kAttempts, nullptr, [&](Transmission& t) {
    return t.autobackupEnd(history, sessionId, autobackupId, errorStatus);
  });
}

int Api::autobackupUpload(std::string& id, const ApiContext& context, const std::string& sessionId,
                          const std::string& autobackupId, const std::string& parentId,
                          const std::string& path, const std::string& basePath, bool includeHidden,
                          bool recursive, ErrorInfo* errorInfo) {
  if (!hasContext(context) || sessionId.empty() || autobackupId.empty() || parentId.empty() ||
      path.empty() || basePath.empty()) {
    return badArgument("autobackupUpload");
  }
  // A fresh set for every top-level call, so folders walked in an earlier call can be walked
  // again.
  VisitedFolders visited;
  return uploadEntry(id, context, sessionId, autobackupId, parentId, path, basePath, includeHidden,
                     recursive, errorInfo, visited);
}

int Api::autobackupUpload(std::string& id, const ApiContext& context, const std::string& sessionId,
                          const std::string& autobackupId, const std::string& parentId,
                          long long offset, long long fileSize, const std::string& name,
                          const std::string& relativePath, long atime, long mtime, bool hidden,
                          const BinaryData& data, ErrorInfo* errorInfo) {
  // Unlike the entry form, this form checks errorInfo itself and refuses a null one.
  if (!hasContext(context) || sessionId.empty() || autobackupId.empty() || parentId.empty() ||
      name.empty() || relativePath.empty() || offset < 0 || fileSize < 0 || atime < 0 ||
      mtime < 0 || !errorInfo) {
    return badArgument("autobackupUpload");
  }
  // The part the caller has read is sent as it is. transact repeats it on communication failures.
  return transact(context, kAttempts, errorInfo, [&](Transmission& t) {
    return t.autobackupUpload(id, sessionId, autobackupId, parentId, offset, fileSize, name,
                              relativePath, atime, mtime, hidden, data, errorInfo);
  });
}

int Api::autobackupUploadFolder(std::string& id, const ApiContext& context,
                                const std::string& sessionId, const std::string& autobackupId,
                                const std::string& parentId, const std::string& path,
                                ErrorInfo* errorInfo) {
  if (!hasContext(context) || sessionId.empty() || autobackupId.empty() || parentId.empty() ||
      path.empty()) {
    return badArgument("autobackupUploadFolder");
  }
  // The folder is created through the shared folder helper with no tags. autobackupId is checked
  // but not sent with this request.
  return createFolderFromLocal(id, context, sessionId, parentId, path, nullptr,
                               "autobackupUploadFolder", errorInfo);
}

int Api::autobackupUploadFile(std::string& id, const ApiContext& context,
                              const std::string& sessionId, const std::string& autobackupId,
                              const std::string& parentId, const std::string& path,
                              const std::string& basePath, ErrorInfo* errorInfo) {
  if (!hasContext(context) || sessionId.empty() || autobackupId.empty() || parentId.empty() ||
      path.empty() || basePath.empty()) {
    return badArgument("autobackupUploadFile");
  }
  S_FILE_ATTRIBUTE attribute;
  int rc = Common::getFileAttribute(attribute, path, errorInfo);
  if (rc != Code::kOk) return rc;
  // The path must lie below basePath and have at least a separator and one more character. With
  // basePath "/home/u" (7 characters) and path "/home/u/a" (9 characters), 9 >= 9 holds and the
  // relative path is "a". A directory is refused here as well.
  if (attribute.isDir || !path.starts_with(basePath) || path.size() < basePath.size() + 2) {
    recordFailure(errorInfo, Code::kSystem, "autobackupUploadFile", __LINE__);
    return Code::kSystem;
  }
  const std::string relativePath = path.substr(basePath.size() + 1);
  long long size = 0;
  rc = Common::getSize(size, path, errorInfo);
  if (rc != Code::kOk) return rc;

  // All parts share one Transmission. Only the connect and each single part are retried, not the
  // whole file.
  std::unique_ptr<Transmission> t = makeTransmission(context);
  rc = retry(kAttempts, [&] { return t->connect(errorInfo); });
  if (rc != Code::kOk) return rc;
  const std::string name = lastName(path);
  BinaryData part;  // reused: its buffer is allocated once
  long long offset = 0;
  // The do-while sends at least one part, so an empty file is still uploaded once, at offset 0.
  do {
    // Each pass reads the part starting at offset. The last part of a file may be shorter than
    // kPartSize.
    rc = Common::readFile(part, path, offset, kPartSize, 0, errorInfo);
    if (rc != Code::kOk) return rc;
    rc = retry(kAttempts, [&] {
      return t->autobackupUpload(id, sessionId, autobackupId, parentId, offset, size, name,
                                 relativePath, attribute.atime, attribute.mtime, attribute.hidden,
                                 part, errorInfo);
    });
    if (rc != Code::kOk) return rc;
    // The offset grows by a whole part each time. For a 5 MiB file the parts start at 0, 2 and 4
    // MiB, and the loop ends when the offset reaches 6 MiB.
    offset += kPartSize;
  } while (offset < size);
  // After every part has been sent, the disconnect's code becomes the result. An earlier failure
  // returns before this line.
  return t->disconnect(errorInfo);
}

int Api::autobackupDownload(BinaryData& data, const ApiContext& context,
                            const std::string& sessionId, long long offset, long long size,
                            const std::string& fileId, const std::string& targetDate) {
  // Negative offsets or sizes are refused. The size is passed on unchanged.
  if (!hasContext(context) || sessionId.empty() || fileId.empty() || targetDate.empty() ||
      offset < 0 || size < 0) {
    return badArgument("autobackupDownload");
  }
  return transact(context, kAttempts, nullptr, [&](Transmission& t) {
    return t.autobackupDownload(data, sessionId, offset, size, fileId, targetDate);
  });
}
