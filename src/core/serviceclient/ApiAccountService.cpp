/*
 * Implements the front end's account service by forwarding each operation to Api with one context
 * built at construction. The constructor fills the connection settings from the data directory and
 * the client description, points the context at both members, and hands that context to the run
 * service, which borrows the same pointees. Most methods pass their arguments straight through.
 * The listing methods fill the Api parameters this interface does not expose with fixed values,
 * and checkSession turns a session the service refuses into an error code.
 */
#include "serviceclient/ApiAccountService.h"

#include <fstream>

#include "foundation/AppVersion.h"
#include "foundation/Error.h"

#include "records/BinaryData.h"
#include "records/TagList.h"
#include "settings/NoticeList.h"

// The last VERSION_ID line in the file wins, and its surrounding double quotes are removed, so
// VERSION_ID="22.04" gives 22.04. A missing or unreadable file leaves the version empty.
ClientData ApiAccountService::makeClientData() {
  ClientData client;
  client.setAppVersion(AppVersion::kText);
  std::string version;
  std::ifstream release("/etc/os-release");
  std::string line;
  while (std::getline(release, line)) {
    // rfind at position 0 tests only for the prefix, so a line that holds VERSION_ID= further
    // along is ignored.
    if (line.rfind("VERSION_ID=", 0) != 0) continue;
    version = line.substr(11);
    // Quotes are stripped only when both ends carry one and the value has at least two characters,
    // so a lone '"' is kept as it is.
    if (version.size() >= 2 && version.front() == '"' && version.back() == '"') {
      version = version.substr(1, version.size() - 2);
    }
  }
  client.setOSVersion(version);
  // A terminal has no screen to report.
  client.setResolutionWidth(0);
  client.setResolutionHeight(0);
  return client;
}

// Members are initialised in declaration order. context_ takes the addresses of connect_ and
// client_, which already exist by then, and runs_ follows context_. The null service configuration
// makes Api use the active one.
ApiAccountService::ApiAccountService(const std::string& dataDir, SecretStore* secrets)
    : connect_(dataDir, secrets),
      client_(makeClientData()),
      context_{&connect_, &client_, nullptr},
      runs_(context_) {
  connect_.load();  // a missing or damaged file keeps the direct connection
}

int ApiAccountService::login(LoginData& out, const std::string& loginId,
                             const std::string& password) {
  return Api::login(out, context_, loginId, password);
}

int ApiAccountService::logout(const std::string& sessionId) {
  return Api::logout(context_, sessionId);
}

int ApiAccountService::checkSession(const std::string& sessionId) {
  bool valid = false;
  const int rc = Api::checkLogin(valid, context_, sessionId);
  if (rc != Code::kOk) return rc;
  // A successful check that reports the session as invalid still becomes an error, so callers only
  // need to test for kOk.
  return valid ? Code::kOk : Code::kSystem;  // refused for another reason (logged by Api)
}

int ApiAccountService::createToFolder(std::string& folderId, const std::string& sessionId,
                                      const std::string& folderName, ErrorInfo& errorInfo) {
  return Api::createToFolder(folderId, context_, sessionId, folderName, &errorInfo);
}

int ApiAccountService::getFileDetail(FileData& out, const std::string& sessionId,
                                     const std::string& fileId) {
  return Api::getFileDetail(out, context_, sessionId, fileId);
}

int ApiAccountService::getMyfolder(FileData& out, const std::string& sessionId) {
  return Api::getMyfolder(out, context_, sessionId);
}

int ApiAccountService::getAutobackupfolder(FileData& out, const std::string& sessionId) {
  return Api::getAutobackupfolder(out, context_, sessionId);
}

int ApiAccountService::getFileList(FileList& out, const std::string& sessionId,
                                   const std::string& folderId) {
  // No order, sort, date range or file types are sent, and kind "all" lists files and folders
  // together.
  return Api::getFileList(out, context_, sessionId, folderId, "", "", -1, -1, "all", "", "", "");
}

int ApiAccountService::getRestorePointList(RestorePointList& out, const std::string& sessionId,
                                           const std::string& fileId) {
  return Api::getRestorePointList(out, context_, sessionId, fileId);
}

int ApiAccountService::getRestoreFileList(BackupFileList& out, const std::string& sessionId,
                                          const std::string& fromFileId,
                                          const std::string& targetDate,
                                          const std::string& toFolder) {
  // A limit of -1 and an offset of 0 are passed with toFolder. When toFolder is not empty, each
  // entry's target flag tells whether the entry already exists there.
  return Api::getRestoreFileList(out, context_, sessionId, fromFileId, targetDate, -1, 0, toFolder);
}

int ApiAccountService::getFolderList(FileList& out, const std::string& sessionId,
                                     const std::string& folderId) {
  // This is the same listing as getFileList, but with kind "folder" and a fixed file-type filter.
  return Api::getFileList(out, context_, sessionId, folderId, "", "", -1, -1, "folder", "", "",
                          "192");
}

int ApiAccountService::getTagList(TagList& out, const std::string& sessionId) {
  // Tags come back ordered by use_time, most recent first.
  return Api::getTagList(out, context_, sessionId, "use_time", "desc");
}

int ApiAccountService::getNoticeList(NoticeList& out, const std::string& sessionId, bool usageFlg) {
  return Api::getNoticeList(out, context_, sessionId, usageFlg);
}

int ApiAccountService::getBinary(BinaryData& out, const std::string& url) {
  return Api::getBinary(out, context_, url);
}

int ApiAccountService::getVersion(VersionData& out) { return Api::getVersion(out, context_); }

int ApiAccountService::getInstaller(std::string& path, const std::string& url) {
  return Api::getInstaller(path, context_, url);
}

int ApiAccountService::upload(std::string& id, bool& skipped, const std::string& sessionId,
                              const std::string& parentId, const std::string& path,
                              const TagList& tags, ErrorInfo& errorInfo) {
  // Taking the addresses of references means Api's required errorInfo is never null on this path.
  return Api::upload(id, skipped, context_, sessionId, parentId, path, &tags, &errorInfo);
}
