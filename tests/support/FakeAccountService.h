/*
 * Implements AccountService in memory for tests. Public fields set what each call answers and
 * record what was asked, so a test fills them, runs the code under test, then inspects them. login
 * accepts only the configured credentials and issues the fixed session "session-1", which
 * checkSession and createToFolder then require. Lists come from maps keyed by folder or file id.
 * Setting one of the *Code fields forces the matching call to fail with that code.
 */
#pragma once
#include <map>
#include <string>
#include <vector>

#include "foundation/ErrorInfo.h"
#include "records/BackupFileList.h"
#include "records/BinaryData.h"
#include "records/FileData.h"
#include "records/FileList.h"
#include "records/LoginData.h"
#include "records/RestorePointList.h"
#include "records/TagData.h"
#include "records/TagList.h"
#include "records/VersionData.h"
#include "serviceclient/AccountService.h"
#include "settings/NoticeList.h"

// A service in memory: one account, a tree of folders by id, and a record of what was asked.
class FakeAccountService : public AccountService {
 public:
  std::string loginId = "demo";
  std::string password = "pw";
  char registration = '1';
  std::string accountId = "acct-1";  // what login answers
  int loginCode = 0;                 // forced result of login when not 0
  std::string createdFolderId = "dest-1";
  int createCode = 0;
  // folder id -> children; "" is the root of the automatic-backup area's parent.
  std::map<std::string, std::vector<FileData>> children;
  std::map<std::string, FileData> files;                   // by id
  std::map<std::string, std::vector<std::string>> points;  // file id -> target dates
  std::vector<std::string> uploaded;                       // "parent|path|tag,tag"
  std::vector<std::string> createdNames;
  int logins = 0;

  // Builds a FileData whose type and folder flag are both '1' for a folder and '2' for a file. It
  // serves the fixed my-folder and automatic-backup answers, and tests use it to fill the maps.
  static FileData file(const std::string& id, const std::string& name, const std::string& path,
                       bool folder) {
    FileData f;
    f.setFileId(id);
    f.setFileName(name);
    f.setFilePath(path);
    f.setType(folder ? '1' : '2');
    f.setFolderFlg(folder ? '1' : '2');
    return f;
  }

  // The counter rises before any check, so failed attempts are counted too. A forced loginCode
  // wins over the credential check, and wrong credentials give 8002 with `out` untouched.
  int login(LoginData& out, const std::string& id, const std::string& pw) override {
    ++logins;
    if (loginCode) return loginCode;
    if (id != loginId || pw != password) return 8002;
    out.setSessionId("session-1");
    out.setAccountId(accountId);
    out.setLoginId(id);
    out.setRegistration(registration);
    return 0;
  }
  int logout(const std::string&) override { return 0; }
  int sessionCode = 0;  // forced result of checkSession when not 0
  // A forced sessionCode wins; otherwise any session other than the one login hands out gives
  // 9997.
  int checkSession(const std::string& sessionId) override {
    if (sessionCode) return sessionCode;
    return sessionId == "session-1" ? 0 : 9997;
  }
  // The name is recorded once the session check passes, even when createCode then forces a
  // failure; in that case folderId is left unchanged.
  int createToFolder(std::string& folderId, const std::string& sessionId,
                     const std::string& folderName, ErrorInfo&) override {
    if (sessionId != "session-1") return 9997;
    createdNames.push_back(folderName);
    if (createCode) return createCode;
    folderId = createdFolderId;
    return 0;
  }
  // An unknown id gives 1004 and leaves `out` unchanged.
  int getFileDetail(FileData& out, const std::string&, const std::string& fileId) override {
    auto it = files.find(fileId);
    if (it == files.end()) return 1004;
    out = it->second;
    return 0;
  }
  int getMyfolder(FileData& out, const std::string&) override {
    out = file("my", "マイフォルダ", "/マイフォルダ", true);
    return 0;
  }
  int getAutobackupfolder(FileData& out, const std::string&) override {
    out = file("auto", "自動バックアップ", "/自動バックアップ", true);
    return 0;
  }
  // operator[] inserts an empty list for an unknown folder, so the answer is an empty list with
  // success, not an error; getRestorePointList and getFolderList behave the same way.
  int getFileList(FileList& out, const std::string&, const std::string& folderId) override {
    for (const auto& f : children[folderId]) out.addFileData(f);
    return 0;
  }
  int getRestorePointList(RestorePointList& out, const std::string&,
                          const std::string& fileId) override {
    for (const auto& date : points[fileId]) {
      RestorePointData p;
      p.setTargetDate(date);
      out.addRestorePointData(p);
    }
    return 0;
  }
  int getRestoreFileList(BackupFileList&, const std::string&, const std::string&,
                         const std::string&, const std::string&) override {
    return 0;
  }
  // folder id -> sub-folders offered as upload destinations ("" is the top level).
  std::map<std::string, std::vector<FileData>> folders;
  // Every folder id passed to getFolderList, in call order.
  std::vector<std::string> folderListsAsked;
  std::vector<TagData> tags;  // most recently used first
  std::vector<NoticeData> notices;
  int noticeCode = 0;
  int noticeFetches = 0;
  std::map<std::string, std::string> binaries;  // url -> bytes; a missing url gives 1301
  std::string failingPath;                      // upload of this path answers uploadCode
  int uploadCode = 0;

  int getFolderList(FileList& out, const std::string&, const std::string& folderId) override {
    folderListsAsked.push_back(folderId);
    for (const auto& f : folders[folderId]) out.addFileData(f);
    return 0;
  }
  int getTagList(TagList& out, const std::string&) override {
    for (const auto& t : tags) out.addTagData(t);
    return 0;
  }
  // With usageFlg false, notices of type '1' whose threshold is below 1 are left out, and every
  // other notice passes. noticeFetches counts each call, forced failures included.
  int getNoticeList(NoticeList& out, const std::string&, bool usageFlg) override {
    ++noticeFetches;
    if (noticeCode) return noticeCode;
    for (const auto& n : notices)
      if (usageFlg || n.getNoticeType() != '1' || n.getThreshold() >= 1) out.addNoticeData(n);
    return 0;
  }
  int getBinary(BinaryData& out, const std::string& url) override {
    auto it = binaries.find(url);
    if (it == binaries.end()) return 1301;
    out.setBinary(it->second.data(), it->second.size());
    return 0;
  }
  // Each call is recorded before its outcome is decided, the failing one included. Tag names are
  // joined with commas, so an upload without tags records "parent|path|". Ids follow the count of
  // recorded calls, so the third call answers "up-3". A path containing "skipme" is marked skipped
  // but still succeeds.
  int upload(std::string& id, bool& skipped, const std::string&, const std::string& parentId,
             const std::string& path, const TagList& tags, ErrorInfo&) override {
    std::string names;
    for (int i = 0; i < tags.getTagDataCount(); ++i) {
      if (i) names += ",";
      names += tags.getTagData(i)->getTagName();
    }
    uploaded.push_back(parentId + "|" + path + "|" + names);
    if (!failingPath.empty() && path == failingPath) return uploadCode;
    if (path.find("skipme") != std::string::npos) skipped = true;
    id = "up-" + std::to_string(uploaded.size());
    return 0;
  }

  VersionData offered;  // what getVersion answers
  int versionCode = 0;  // forced result of getVersion when not 0
  int versionChecks = 0;
  std::string installerPath = "/tmp/tessara-installer-test/installer.deb";
  int installerCode = 0;  // forced result of getInstaller when not 0
  std::vector<std::string> installerUrls;

  // versionChecks counts forced failures too; on success `out` becomes a copy of `offered`.
  int getVersion(VersionData& out) override {
    ++versionChecks;
    if (versionCode) return versionCode;
    out = offered;
    return 0;
  }
  // Every requested url is recorded. path is cleared before a forced failure, so a caller sees an
  // empty path rather than the one it passed in.
  int getInstaller(std::string& path, const std::string& url) override {
    installerUrls.push_back(url);
    path.clear();
    if (installerCode) return installerCode;
    path = installerPath;
    return 0;
  }
};
