#pragma once
#include <memory>
#include <string>

#include "records/ClientData.h"
#include "serviceclient/AccountService.h"
#include "serviceclient/Api.h"
#include "serviceclient/ApiAutobackupService.h"
#include "settings/ConnectSettings.h"

class SecretStore;

// The real service of a front end: the account's operations and the runs' operations,
// forwarded to Api with the data directory's connection settings and this client's
// description. Callable from several threads at once (Api shares nothing but the context,
// which it only reads).
class ApiAccountService : public AccountService {
 public:
  // The connection settings are read from `dataDir` at construction.
  ApiAccountService(const std::string& dataDir, SecretStore* secrets);
  ApiAccountService(const ApiAccountService&) = delete;
  ApiAccountService& operator=(const ApiAccountService&) = delete;

  // Client description sent with every request: application version and VERSION_ID of
  // /etc/os-release.
  static ClientData makeClientData();

  // AccountService
  int login(LoginData& out, const std::string& loginId, const std::string& password) override;
  int logout(const std::string& sessionId) override;
  int checkSession(const std::string& sessionId) override;
  int createToFolder(std::string& folderId, const std::string& sessionId,
                     const std::string& folderName, ErrorInfo& errorInfo) override;
  int getFileDetail(FileData& out, const std::string& sessionId,
                    const std::string& fileId) override;
  int getMyfolder(FileData& out, const std::string& sessionId) override;
  int getAutobackupfolder(FileData& out, const std::string& sessionId) override;
  int getFileList(FileList& out, const std::string& sessionId,
                  const std::string& folderId) override;
  int getRestorePointList(RestorePointList& out, const std::string& sessionId,
                          const std::string& fileId) override;
  int getRestoreFileList(BackupFileList& out, const std::string& sessionId,
                         const std::string& fromFileId, const std::string& targetDate,
                         const std::string& toFolder) override;
  int getFolderList(FileList& out, const std::string& sessionId,
                    const std::string& folderId) override;
  int getTagList(TagList& out, const std::string& sessionId) override;
  int getNoticeList(NoticeList& out, const std::string& sessionId, bool usageFlg) override;
  int getBinary(BinaryData& out, const std::string& url) override;
  int upload(std::string& id, bool& skipped, const std::string& sessionId,
             const std::string& parentId, const std::string& path, const TagList& tags,
             ErrorInfo& errorInfo) override;
  int getVersion(VersionData& out) override;
  int getInstaller(std::string& path, const std::string& url) override;

  // The runs' operations over the same connection settings and client description.
  AutobackupService& runService() { return runs_; }

  // What every request carries. Changing the settings (the connection settings window) is for
  // the main thread while no call runs.
  ConnectSettings& connectSettings() { return connect_; }
  const ClientData& clientData() const { return client_; }
  // The desktop program fills in the screen size at start, before any call.
  ClientData& clientData() { return client_; }

 private:
  ConnectSettings connect_;
  ClientData client_;
  ApiContext context_;
  ApiAutobackupService runs_;  // borrows context_'s pointees
};
