#pragma once
#include <string>

class BackupFileList;
class ErrorInfo;
class FileData;
class FileList;
class BinaryData;
class LoginData;
class NoticeList;
class RestorePointList;
class TagList;
class VersionData;

// The account's service operations that a front end calls directly (the runs go through
// AutobackupService). ApiAccountService forwards them to Api with the data directory's
// connection settings and client description; the tests use a fake. Each call blocks and
// returns the operation's result code, so a window calls it from a background job. Callable
// from any one thread at a time.
class AccountService {
 public:
  virtual ~AccountService() = default;

  virtual int login(LoginData& out, const std::string& loginId, const std::string& password) = 0;
  virtual int logout(const std::string& sessionId) = 0;
  // Whether the service still knows the session: 0 when it does, 9997 when it has expired,
  // another code when the service could not tell.
  virtual int checkSession(const std::string& sessionId) = 0;
  virtual int createToFolder(std::string& folderId, const std::string& sessionId,
                             const std::string& folderName, ErrorInfo& errorInfo) = 0;
  virtual int getFileDetail(FileData& out, const std::string& sessionId,
                            const std::string& fileId) = 0;
  virtual int getMyfolder(FileData& out, const std::string& sessionId) = 0;
  virtual int getAutobackupfolder(FileData& out, const std::string& sessionId) = 0;
  // Files and folders ("all") directly inside `folderId`.
  virtual int getFileList(FileList& out, const std::string& sessionId,
                          const std::string& folderId) = 0;
  virtual int getRestorePointList(RestorePointList& out, const std::string& sessionId,
                                  const std::string& fileId) = 0;
  virtual int getRestoreFileList(BackupFileList& out, const std::string& sessionId,
                                 const std::string& fromFileId, const std::string& targetDate,
                                 const std::string& toFolder) = 0;
  // The folders directly inside `folderId` ("" lists the top level) that an upload may go to:
  // kind "folder", file types '1', '9' and '2'.
  virtual int getFolderList(FileList& out, const std::string& sessionId,
                            const std::string& folderId) = 0;
  // The user's tags, most recently used first.
  virtual int getTagList(TagList& out, const std::string& sessionId) = 0;
  // The usage notice (kept below the warning threshold only when usageFlg), then the messages.
  virtual int getNoticeList(NoticeList& out, const std::string& sessionId, bool usageFlg) = 0;
  // A notice's image: a path on the service's web site or an "https://" address.
  virtual int getBinary(BinaryData& out, const std::string& url) = 0;
  virtual int upload(std::string& id, bool& skipped, const std::string& sessionId,
                     const std::string& parentId, const std::string& path, const TagList& tags,
                     ErrorInfo& errorInfo) = 0;
  // The version offered for this platform (`version_url` of service.conf); no session needed.
  virtual int getVersion(VersionData& out) = 0;
  // Downloads the installer at `url` into a new private directory; `path` gets the file ("" on
  // failure). The file is never run here.
  virtual int getInstaller(std::string& path, const std::string& url) = 0;
};
