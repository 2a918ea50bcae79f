/*
 * Uploads local paths one at a time into one service folder with a shared tag list. If no folder
 * is given, it first looks up the user's own folder. A cancel check comes before each request, and
 * the first failure ends the run.
 */
#include "engine/UploadJob.h"

#include "foundation/Error.h"
#include "foundation/ErrorInfo.h"
#include "foundation/Log.h"
#include "records/FileData.h"
#include "records/TagData.h"
#include "records/TagList.h"
#include "serviceclient/AccountService.h"

namespace {
constexpr int kFolderSkipped = 8030;
}  // namespace

int UploadJob::run(AccountService& service, const std::string& sessionId, std::string& toFolderId,
                   const std::vector<std::string>& paths, const std::vector<std::string>& tags,
                   const std::atomic<bool>& cancel, const Uploaded& uploaded) {
  if (cancel.load()) return Code::kOk;
  if (toFolderId.empty()) {
    FileData myFolder;
    const int rc = service.getMyfolder(myFolder, sessionId);
    if (rc != Code::kOk) return rc;
    // Written back into the caller's string, so a later run skips this lookup.
    toFolderId = myFolder.getFileId();
  }

  TagList tagList;
  for (const auto& name : tags) {
    TagData tag;
    tag.setTagName(name);
    // The tag list is built before any upload, so a failing tag returns before anything is sent.
    const int rc = tagList.addTagData(tag);
    if (rc != Code::kOk) return rc;
  }

  bool skipped = false;
  for (const auto& path : paths) {
    if (cancel.load()) return Code::kOk;
    std::string id;
    bool skippedHere = false;
    ErrorInfo errorInfo;
    const int rc = service.upload(id, skippedHere, sessionId, toFolderId, path, tagList, errorInfo);
    if (rc != Code::kOk) {
      errorInfo.writeErrorLog();
      return rc;
    }
    // Collected across paths: a later failure's code takes precedence, and 8030 is returned only
    // after every path succeeds.
    skipped = skipped || skippedHere;
    if (uploaded) uploaded(path, id);
  }
  if (skipped) {
    Log2::writeErrorLog(__FILE__, "run", __LINE__, Error::getErrorMessage(kFolderSkipped), "",
                        "toFolderId", toFolderId.c_str());
    return kFolderSkipped;
  }
  return Code::kOk;
}
