#pragma once
#include <cstdint>
#include <string>

#include "serviceclient/FilePart.h"

class BackupFileList;
class BinaryData;
class ClientData;
class ConnectSettings;
class ErrorInfo;
class FileData;
class FileList;
class HistoryData;
class HistoryList;
class LoginData;
class NoticeList;
class RestorePointList;
struct ServiceConfig;
class TagList;
class VersionData;

// What every service operation reads to reach the service. Borrowed: the pointees must outlive
// the call and are only read, so threads may share one context.
struct ApiContext {
  ConnectSettings* connectSettings = nullptr;
  ClientData* clientData = nullptr;
  const ServiceConfig* serviceConfig = nullptr;  // null: ServiceConfig::active()
};

// The service facade: each operation is one whole transaction over its own Transmission.
// Blocks the calling thread, any thread; waits between attempts come from
// platform/Timeouts. Communication failures (1301..1324) are tried again: 3 attempts, 11
// for login. Everything else is returned at once. Results are codes of foundation/Error.h;
// 1001 for a missing context or a missing/empty required argument, before anything is sent.
class Api {
 public:
  static constexpr std::int64_t kPartSize = kFilePartSize;
  static constexpr int kAttempts = 3;
  static constexpr int kLoginAttempts = 11;

  // ---- Session and account (ApiSession.cpp) ----
  static int login(LoginData& login, const ApiContext& context, const std::string& loginId,
                   const std::string& password);
  static int logout(const ApiContext& context, const std::string& sessionId);
  static int checkLogin(bool& valid, const ApiContext& context, const std::string& sessionId);
  // The usage notice, then the messages. keepUsageReport: keep a usage notice that is no
  // warning.
  static int getNoticeList(NoticeList& list, const ApiContext& context,
                           const std::string& sessionId, bool keepUsageReport);

  // ---- Storage (ApiStorage.cpp) ----
  static int getFileList(FileList& list, const ApiContext& context, const std::string& sessionId,
                         const std::string& folderId, const std::string& orderBy,
                         const std::string& sortBy, int limit, long long offset,
                         const std::string& kind, const std::string& fromDateTime,
                         const std::string& toDateTime, const std::string& fileTypes);
  static int getFileDetail(FileData& file, const ApiContext& context, const std::string& sessionId,
                           const std::string& fileId);
  static int getTagList(TagList& list, const ApiContext& context, const std::string& sessionId,
                        const std::string& orderBy, const std::string& sortBy);
  // Finds or creates this computer's destination folder named folderName (kind "backup").
  static int createToFolder(std::string& folderId, const ApiContext& context,
                            const std::string& sessionId, const std::string& folderName,
                            ErrorInfo* errorInfo);
  // The first top-level folder of file type '1' (the user's own) / '3' (automatic backups);
  // 1004 when there is none.
  static int getMyfolder(FileData& folder, const ApiContext& context, const std::string& sessionId);
  static int getAutobackupfolder(FileData& folder, const ApiContext& context,
                                 const std::string& sessionId);

  // ---- Upload of dropped paths (ApiUpload.cpp) ----
  // A file, or a folder with everything below it, into parentId. A folder whose name the
  // service refuses (8011) is left out with its contents: skipped is set and 0 returned.
  // errorInfo (required) receives path, size and parent of a failure.
  static int upload(std::string& id, bool& skipped, const ApiContext& context,
                    const std::string& sessionId, const std::string& parentId,
                    const std::string& path, const TagList* tags, ErrorInfo* errorInfo);
  static int uploadFolder(std::string& id, const ApiContext& context, const std::string& sessionId,
                          const std::string& parentId, const std::string& path, const TagList* tags,
                          ErrorInfo* errorInfo);
  // Sends the file in 2 MiB parts over one connection; a part is read once and sent as is.
  static int uploadFile(std::string& id, const ApiContext& context, const std::string& sessionId,
                        const std::string& parentId, const std::string& path, const TagList* tags,
                        ErrorInfo* errorInfo);

  // ---- Automatic backup (ApiAutobackup.cpp) ----
  static int getAutobackupHistoryList(HistoryList& list, const ApiContext& context,
                                      const std::string& sessionId, int limit, long long offset);
  static int getAutobackupHistoryDetailList(BackupFileList& list, const ApiContext& context,
                                            const std::string& sessionId,
                                            const std::string& autobackupId, int limit,
                                            long long offset);
  static int getRestorePointList(RestorePointList& list, const ApiContext& context,
                                 const std::string& sessionId, const std::string& fileId);
  // folderPath not empty: each entry's target flag tells whether it exists below it.
  static int getRestoreFileList(BackupFileList& list, const ApiContext& context,
                                const std::string& sessionId, const std::string& fromFileId,
                                const std::string& targetDate, int limit, long long offset,
                                const std::string& folderPath);
  static int autobackupStart(std::string& autobackupId, const ApiContext& context,
                             const std::string& sessionId, const std::string& clientAutobackupId,
                             const std::string& fromFolder, const std::string& toFolderId,
                             int fileCount, long long fileSize);
  static int autobackupEnd(HistoryData& history, const ApiContext& context,
                           const std::string& sessionId, const std::string& autobackupId,
                           char errorStatus);
  // Entry form: path (below basePath) is a file or a folder; a folder is created under
  // parentId and, when recursive, everything below it follows. errorInfo required.
  static int autobackupUpload(std::string& id, const ApiContext& context,
                              const std::string& sessionId, const std::string& autobackupId,
                              const std::string& parentId, const std::string& path,
                              const std::string& basePath, bool includeHidden, bool recursive,
                              ErrorInfo* errorInfo);
  // Part form: one part the caller has read. offset, fileSize, atime, mtime >= 0.
  static int autobackupUpload(std::string& id, const ApiContext& context,
                              const std::string& sessionId, const std::string& autobackupId,
                              const std::string& parentId, long long offset, long long fileSize,
                              const std::string& name, const std::string& relativePath, long atime,
                              long mtime, bool hidden, const BinaryData& data,
                              ErrorInfo* errorInfo);
  static int autobackupUploadFolder(std::string& id, const ApiContext& context,
                                    const std::string& sessionId, const std::string& autobackupId,
                                    const std::string& parentId, const std::string& path,
                                    ErrorInfo* errorInfo);
  static int autobackupUploadFile(std::string& id, const ApiContext& context,
                                  const std::string& sessionId, const std::string& autobackupId,
                                  const std::string& parentId, const std::string& path,
                                  const std::string& basePath, ErrorInfo* errorInfo);
  static int autobackupDownload(BinaryData& data, const ApiContext& context,
                                const std::string& sessionId, long long offset, long long size,
                                const std::string& fileId, const std::string& targetDate);

  // ---- Downloads (ApiDownload.cpp) ----
  // url: "https://..." as is, or a path ("/...") on the service's web site. "http://" is
  // refused with 9999, a url holding "http" past its start with 1001.
  static int getBinary(BinaryData& data, const ApiContext& context, const std::string& url);
  static int getBinary(const std::string& filePath, const ApiContext& context,
                       const std::string& url);
  // The version document of this platform (version_url of the service configuration).
  static int getVersion(VersionData& version, const ApiContext& context);
  // Downloads the installer into a new private directory (mode 0700) under the url's last
  // name made safe as a file name; path receives the file's path ("" on failure). Never runs
  // it: the caller hands the path to the desktop's opener.
  static int getInstaller(std::string& path, const ApiContext& context, const std::string& url);
};
