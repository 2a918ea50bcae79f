// Api: the user's storage (listings, details, tags, special folders).
#include "foundation/ErrorInfo.h"
#include "records/FileData.h"
#include "records/FileList.h"
#include "records/TagList.h"
#include "serviceclient/Api.h"
#include "serviceclient/ApiInternal.h"

using namespace ApiInternal;

namespace {

// Logs the failure under the caller's name and returns kBadArgument, so checks can end with a
// single return.
int badArgument(const char* function) {
  TESSARA_LOG_ERROR(function, Code::kBadArgument);
  return Code::kBadArgument;
}

// The first top-level folder of the given file type.
int findTopFolder(FileData& folder, const ApiContext& context, const std::string& sessionId,
                  char fileType, const char* function) {
  if (!hasContext(context) || sessionId.empty()) return badArgument(function);
  FileList list;
  const int rc = transact(context, Api::kAttempts, nullptr, [&](Transmission& t) {
    // The list is emptied at the start of each attempt, so a retry after a partial answer does not
    // repeat entries.
    list.removeAll();
    // Empty strings and -1 are passed for every filter and paging value; both callers use the same
    // listing.
    return t.getFileList(list, sessionId, "", "", "", -1, -1, "", "", "", "");
  });
  if (rc != Code::kOk) return rc;
  for (std::int32_t i = 0; i < list.getFileDataCount(); ++i) {
    const FileData* entry = list.getFileData(i);
    // The first entry, in the service's list order, whose type is '1' and whose file type matches
    // is copied into folder.
    if (entry->getType() == '1' && entry->getFileType() == fileType) {
      folder.set(*entry);
      return Code::kOk;
    }
  }
  // No matching entry, including an empty listing, gives kNoSuchPath.
  TESSARA_LOG_ERROR(function, Code::kNoSuchPath);
  return Code::kNoSuchPath;
}

}  // namespace

int Api::getFileList(FileList& list, const ApiContext& context, const std::string& sessionId,
                     const std::string& folderId, const std::string& orderBy,
                     const std::string& sortBy, int limit, long long offset,
                     const std::string& kind, const std::string& fromDateTime,
                     const std::string& toDateTime, const std::string& fileTypes) {
  if (!hasContext(context) || sessionId.empty()) return badArgument("getFileList");
  // Every argument is passed through unchanged; limit and offset are not checked here.
  return transact(context, kAttempts, nullptr, [&](Transmission& t) {
    return t.getFileList(list, sessionId, folderId, orderBy, sortBy, limit, offset, kind,
                         fromDateTime, toDateTime, fileTypes);
  });
}

int Api::getFileDetail(FileData& file, const ApiContext& context, const std::string& sessionId,
                       const std::string& fileId) {
  if (!hasContext(context) || sessionId.empty() || fileId.empty()) {
    return badArgument("getFileDetail");
  }
  return transact(context, kAttempts, nullptr,
                  [&](Transmission& t) { return t.getFileDetail(file, sessionId, fileId); });
}

int Api::getTagList(TagList& list, const ApiContext& context, const std::string& sessionId,
                    const std::string& orderBy, const std::string& sortBy) {
  if (!hasContext(context) || sessionId.empty()) return badArgument("getTagList");
  return transact(context, kAttempts, nullptr,
                  [&](Transmission& t) { return t.getTagList(list, sessionId, orderBy, sortBy); });
}

int Api::createToFolder(std::string& folderId, const ApiContext& context,
                        const std::string& sessionId, const std::string& folderName,
                        ErrorInfo* errorInfo) {
  // Unlike the other calls in this file, this one requires an ErrorInfo, because setUploadFolder
  // reports into it.
  if (!hasContext(context) || sessionId.empty() || folderName.empty() || !errorInfo) {
    return badArgument("createToFolder");
  }
  return transact(context, kAttempts, errorInfo, [&](Transmission& t) {
    // The folder is always asked for with the kind "backup".
    return t.setUploadFolder(folderId, sessionId, folderName, "backup", errorInfo);
  });
}

int Api::getMyfolder(FileData& folder, const ApiContext& context, const std::string& sessionId) {
  // getMyfolder and getAutobackupfolder differ only in the file type they pass, '1' here and '3'
  // in getAutobackupfolder.
  return findTopFolder(folder, context, sessionId, '1', "getMyfolder");
}

int Api::getAutobackupfolder(FileData& folder, const ApiContext& context,
                             const std::string& sessionId) {
  return findTopFolder(folder, context, sessionId, '3', "getAutobackupfolder");
}
