/*
 * Declares the AutobackupService implementation that holds a single ApiContext and routes every
 * overridden operation to Api with it. The class keeps no other state, so the object adds only its
 * context to each call. Its overrides mirror the Api signatures, apart from the narrowing done in
 * the .cpp.
 */
#pragma once
#include "serviceclient/Api.h"
#include "serviceclient/AutobackupService.h"

// The runs' service operations over Api. The context's pointees are borrowed and must outlive
// this object; Api only reads them, so the runs' threads share it.
class ApiAutobackupService : public AutobackupService {
 public:
  // The context is copied by value, but only its pointers are copied, not the objects they point
  // to. Api's hasContext requires connectSettings and clientData to be non-null, so a context
  // without them makes every forwarded call that checks the context fail with kBadArgument.
  explicit ApiAutobackupService(ApiContext context) : context_(context) {}

  int getFileDetail(FileData& out, const std::string& sessionId,
                    const std::string& fileId) override;
  // fileCount is long long in the interface but is accepted only within 0..INT_MAX.
  int autobackupStart(std::string& autobackupId, const std::string& sessionId,
                      const std::string& clientAutobackupId, const std::string& fromFolder,
                      const std::string& toFolderId, long long fileCount,
                      long long fileSize) override;
  int autobackupEnd(const HistoryData& record, const std::string& sessionId,
                    const std::string& autobackupId, char errorStatus) override;
  int autobackupUpload(std::string& idOut, const std::string& sessionId,
                       const std::string& autobackupId, const std::string& parentId,
                       const std::string& path, const std::string& basePath, bool hidden,
                       bool recursive, ErrorInfo* errorInfo) override;
  // The chunk overload: data holds the bytes that start at offset within a file of fileSize bytes.
  int autobackupUpload(std::string& idOut, const std::string& sessionId,
                       const std::string& autobackupId, const std::string& parentId,
                       long long offset, long long fileSize, const std::string& name,
                       const std::string& relativePath, long long atime, long long mtime,
                       bool hidden, const BinaryData& data, ErrorInfo* errorInfo) override;
  int autobackupDownload(BinaryData& out, const std::string& sessionId, long long offset,
                         long long size, const std::string& fileId,
                         const std::string& targetDate) override;
  int getRestorePointList(RestorePointList& out, const std::string& sessionId,
                          const std::string& fileId) override;
  int getRestoreFileList(BackupFileList& out, const std::string& sessionId,
                         const std::string& fromFileId, const std::string& targetDate, int limit,
                         int offset, const std::string& folderPath) override;

 private:
  // Set once in the constructor; no method changes it.
  ApiContext context_;
};
