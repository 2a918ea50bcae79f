// Api: upload of dropped files and folders into the user's storage.
#include <sys/stat.h>

#include <set>
#include <utility>

#include "foundation/Common.h"
#include "foundation/ErrorInfo.h"
#include "foundation/Log.h"
#include "records/BinaryData.h"
#include "records/FileData.h"
#include "records/FileList.h"
#include "records/TagList.h"
#include "serviceclient/Api.h"
#include "serviceclient/ApiInternal.h"

using namespace ApiInternal;

namespace {

// Folders already walked in this upload, by device and inode: a link back up the tree must
// not make the upload go round for ever.
using VisitedFolders = std::set<std::pair<dev_t, ino_t>>;

// The step that failed may have left no code (a path that vanished is not recorded).
void recordUploadFailure(ErrorInfo* errorInfo, int code, const std::string& path, long long size,
                         const std::string& parentId, int line) {
  if (errorInfo->getErrorCode() != code) recordFailure(errorInfo, code, "upload", line);
  recordUploadDetail(errorInfo, path, size, parentId);
}

bool firstVisit(VisitedFolders& visited, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;  // the listing reports the failure
  return visited.emplace(st.st_dev, st.st_ino).second;
}

int uploadEntry(std::string& id, bool& skipped, const ApiContext& context,
                const std::string& sessionId, const std::string& parentId, const std::string& path,
                const TagList* tags, ErrorInfo* errorInfo, VisitedFolders& visited) {
  S_FILE_ATTRIBUTE attribute;
  int rc = Common::getFileAttribute(attribute, path, errorInfo);
  if (rc != Code::kOk) {
    recordUploadFailure(errorInfo, rc, path, -1, parentId, __LINE__);
    return rc;
  }
  if (attribute.special) {
    // A FIFO or device has no content of its own: left out, the rest goes on.
    Log::writeErrorLog(__FILE__, "upload", __LINE__, "not a regular file, left out", path.c_str());
    return Code::kOk;
  }
  if (!attribute.isDir) {
    rc = Api::uploadFile(id, context, sessionId, parentId, path, tags, errorInfo);
    if (rc != Code::kOk)
      recordUploadFailure(errorInfo, rc, path, attribute.size, parentId, __LINE__);
    return rc;
  }
  if (!firstVisit(visited, path)) return Code::kOk;

  std::string folderId;
  rc = Api::uploadFolder(folderId, context, sessionId, parentId, path, tags, errorInfo);
  if (rc != Code::kOk) {
    recordUploadFailure(errorInfo, rc, path, attribute.size, parentId, __LINE__);
    if (rc == 8011) {  // the service refuses the folder's name: leave it out, go on
      skipped = true;
      return Code::kOk;
    }
    return rc;
  }
  FileList entries;
  // Uploads leave dot-named entries out, as they always have; only backups have the setting.
  rc = Common::getFileList(entries, path, false, false, errorInfo);
  if (rc != Code::kOk) {
    recordUploadFailure(errorInfo, rc, path, -1, parentId, __LINE__);
    return rc;
  }
  for (std::int32_t i = 0; i < entries.getFileDataCount(); ++i) {
    std::string childId;
    rc = uploadEntry(childId, skipped, context, sessionId, folderId,
                     entries.getFileData(i)->getFilePath(), tags, errorInfo, visited);
    if (rc != Code::kOk) return rc;
  }
  id = folderId;
  return Code::kOk;
}

}  // namespace

int Api::upload(std::string& id, bool& skipped, const ApiContext& context,
                const std::string& sessionId, const std::string& parentId, const std::string& path,
                const TagList* tags, ErrorInfo* errorInfo) {
  if (!hasContext(context) || sessionId.empty() || parentId.empty() || path.empty() || !errorInfo) {
    TESSARA_LOG_ERROR("upload", Code::kBadArgument);
    return Code::kBadArgument;
  }
  VisitedFolders visited;
  return uploadEntry(id, skipped, context, sessionId, parentId, path, tags, errorInfo, visited);
}

int Api::uploadFolder(std::string& id, const ApiContext& context, const std::string& sessionId,
                      const std::string& parentId, const std::string& path, const TagList* tags,
                      ErrorInfo* errorInfo) {
  if (!hasContext(context) || sessionId.empty() || parentId.empty() || path.empty() || !errorInfo) {
    TESSARA_LOG_ERROR("uploadFolder", Code::kBadArgument);
    return Code::kBadArgument;
  }
  return createFolderFromLocal(id, context, sessionId, parentId, path, tags, "uploadFolder",
                               errorInfo);
}

int Api::uploadFile(std::string& id, const ApiContext& context, const std::string& sessionId,
                    const std::string& parentId, const std::string& path, const TagList* tags,
                    ErrorInfo* errorInfo) {
  if (!hasContext(context) || sessionId.empty() || parentId.empty() || path.empty() || !errorInfo) {
    TESSARA_LOG_ERROR("uploadFile", Code::kBadArgument);
    return Code::kBadArgument;
  }
  S_FILE_ATTRIBUTE attribute;
  int rc = Common::getFileAttribute(attribute, path, errorInfo);
  if (rc != Code::kOk) return rc;
  if (attribute.isDir) {
    recordFailure(errorInfo, Code::kSystem, "uploadFile", __LINE__);
    return Code::kSystem;
  }
  long long size = 0;
  rc = Common::getSize(size, path, errorInfo);
  if (rc != Code::kOk) return rc;

  // One exchange for every part: the parts travel over one kept-alive connection.
  std::unique_ptr<Transmission> t = makeTransmission(context);
  rc = retry(kAttempts, [&] { return t->connect(errorInfo); });
  if (rc != Code::kOk) return rc;
  const std::string name = lastName(path);
  BinaryData part;  // reused: its buffer is allocated once
  long long offset = 0;
  do {
    rc = Common::readFile(part, path, offset, kPartSize, 0, errorInfo);
    if (rc != Code::kOk) return rc;
    rc = retry(kAttempts, [&] {
      return t->upload(id, sessionId, parentId, offset, size, name, part, tags, errorInfo);
    });
    if (rc != Code::kOk) return rc;
    offset += kPartSize;
  } while (offset < size);
  return t->disconnect(errorInfo);
}
