#pragma once
#include <string>

class BackupFileList;
class BinaryData;
class ErrorInfo;
class FileData;
class HistoryData;
class RestorePointList;

// The service operations that the backup and restore runs call, with the arguments of the
// matching Api operations less the connection settings and client data (the implementation
// holds those). Each call is one complete transaction with its own retries and returns a result
// code. Implementations must allow calls from several worker threads at once.
class AutobackupService {
 public:
  virtual ~AutobackupService() = default;

  virtual int getFileDetail(FileData& out, const std::string& sessionId,
                            const std::string& fileId) = 0;

  // autobackupId receives the service's id of the opened run.
  virtual int autobackupStart(std::string& autobackupId, const std::string& sessionId,
                              const std::string& clientAutobackupId, const std::string& fromFolder,
                              const std::string& toFolderId, long long fileCount,
                              long long fileSize) = 0;

  // errorStatus: 0 none, '1' cancelled, '2' no space, '3' forbidden characters, '9' other.
  virtual int autobackupEnd(const HistoryData& record, const std::string& sessionId,
                            const std::string& autobackupId, char errorStatus) = 0;

  // Entry form: creates the folder `path` (or sends the file `path`) under parentId; idOut
  // receives the new id.
  virtual int autobackupUpload(std::string& idOut, const std::string& sessionId,
                               const std::string& autobackupId, const std::string& parentId,
                               const std::string& path, const std::string& basePath, bool hidden,
                               bool recursive, ErrorInfo* errorInfo) = 0;

  // Part form: one part of at most 2 MiB at byte `offset` of a file of fileSize bytes.
  virtual int autobackupUpload(std::string& idOut, const std::string& sessionId,
                               const std::string& autobackupId, const std::string& parentId,
                               long long offset, long long fileSize, const std::string& name,
                               const std::string& relativePath, long long atime, long long mtime,
                               bool hidden, const BinaryData& data, ErrorInfo* errorInfo) = 0;

  // Up to `size` bytes at `offset` of the file fileId as it was at targetDate.
  virtual int autobackupDownload(BinaryData& out, const std::string& sessionId, long long offset,
                                 long long size, const std::string& fileId,
                                 const std::string& targetDate) = 0;

  // The restore points of a backed-up item, and the entries to restore from one of them.
  virtual int getRestorePointList(RestorePointList& out, const std::string& sessionId,
                                  const std::string& fileId) = 0;
  virtual int getRestoreFileList(BackupFileList& out, const std::string& sessionId,
                                 const std::string& fromFileId, const std::string& targetDate,
                                 int limit, int offset, const std::string& folderPath) = 0;
};
