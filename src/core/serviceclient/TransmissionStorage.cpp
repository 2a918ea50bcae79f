// Transmission: requests on the user's own storage.
#include "records/BinaryData.h"
#include "records/FileData.h"
#include "records/FileList.h"
#include "records/TagList.h"
#include "serviceclient/AnswerParsers.h"
#include "serviceclient/RequestBodies.h"
#include "serviceclient/Transmission.h"
#include "serviceclient/TransmissionRequests.h"

using namespace TransmissionRequests;

// The folder is named by the model number and target folder in the GET path. On 200 its id is
// parsed into `folderId`, and failures go to `errorInfo` when one is given.
int Transmission::setUploadFolder(std::string& folderId, const std::string& sessionId,
                                  const std::string& modelNumber, const std::string& targetFolder,
                                  ErrorInfo* errorInfo) {
  if (sessionId.empty() || modelNumber.empty() || targetFolder.empty()) {
    return badArgument("setUploadFolder", __LINE__, errorInfo);
  }
  return exchange(*this, "GET", RequestBodies::setUploadFolderPath(modelNumber, targetFolder),
                  formHeaders(sessionId), RequestBody(), StatusMaps::kCommon, "setUploadFolder",
                  __LINE__, errorInfo, [&](const Answer& answer) {
                    return AnswerParsers::parseFileIdXml(folderId, answer.body);
                  });
}

// Only the session id is required. The ordering, paging, kind, date range and file types go
// unchecked to the path builder, which turns them into the query.
int Transmission::getFileList(FileList& list, const std::string& sessionId,
                              const std::string& folderId, const std::string& orderBy,
                              const std::string& sortBy, int limit, long long offset,
                              const std::string& kind, const std::string& fromDateTime,
                              const std::string& toDateTime, const std::string& fileTypes) {
  if (sessionId.empty()) return badArgument("getFileList", __LINE__);
  const std::string path = RequestBodies::fileListPath(folderId, orderBy, sortBy, limit, offset,
                                                       kind, fromDateTime, toDateTime, fileTypes);
  return exchange(*this, "GET", path, formHeaders(sessionId), RequestBody(), StatusMaps::kCommon,
                  "getFileList", __LINE__, nullptr, [&](const Answer& answer) {
                    return AnswerParsers::parseFileListXml(list, answer.body);
                  });
}

// Statuses are mapped with the table that also covers a file not found.
int Transmission::getFileDetail(FileData& file, const std::string& sessionId,
                                const std::string& fileId) {
  if (sessionId.empty() || fileId.empty()) return badArgument("getFileDetail", __LINE__);
  return exchange(
      *this, "GET", RequestBodies::fileDetailPath(fileId), formHeaders(sessionId), RequestBody(),
      StatusMaps::kWithNotFound, "getFileDetail", __LINE__, nullptr,
      [&](const Answer& answer) { return AnswerParsers::parseFileDetailXml(file, answer.body); });
}

// The folder's name, type, tags, times and hidden flag travel in the POST body. `tags` may be null
// and is passed on as it is.
int Transmission::createFolder(std::string& folderId, const std::string& sessionId,
                               const std::string& parentFolderId, const std::string& folderName,
                               char fileType, const TagList* tags, long atime, long mtime,
                               bool hidden, ErrorInfo* errorInfo) {
  if (sessionId.empty() || parentFolderId.empty() || folderName.empty()) {
    return badArgument("createFolder", __LINE__, errorInfo);
  }
  RequestBody body;
  body.addOwned(RequestBodies::createFolderBody(folderName, fileType, tags, atime, mtime, hidden));
  return exchange(
      *this, "POST", RequestBodies::createFolderPath(parentFolderId), formHeaders(sessionId), body,
      StatusMaps::kCreateFolder, "createFolder", __LINE__, errorInfo,
      [&](const Answer& answer) { return AnswerParsers::parseFileIdXml(folderId, answer.body); });
}

// Session, folder and file name are required. Statuses are mapped with the upload table, and the
// new file's id is parsed from a 200 answer.
int Transmission::upload(std::string& fileId, const std::string& sessionId,
                         const std::string& folderId, long long fileOffset, long long fileSize,
                         const std::string& fileName, const BinaryData& data, const TagList* tags,
                         ErrorInfo* errorInfo) {
  if (sessionId.empty() || folderId.empty() || fileName.empty()) {
    return badArgument("upload", __LINE__, errorInfo);
  }
  S_REQUEST_HEADER_INFO headers;
  const std::string contentType = RequestBodies::multipartContentType();
  // The headers are built here instead of with formHeaders, because the body is multipart and
  // carries the file offset and size. The part size of -1 leaves that field unset, and a negative
  // offset or size is not stored either.
  setRequestHeaderInfo(headers, contentType.c_str(), sessionId.c_str(), nullptr, fileOffset,
                       fileSize, -1, errorInfo);
  // The body is three pieces in order: the multipart head, the file data, then the closing tail.
  // The builder gets only the data's size, not the data.
  RequestBodies::MultipartBody parts = RequestBodies::uploadBody(fileName, data.size(), tags);
  RequestBody body;
  body.addOwned(std::move(parts.head));
  body.add(data.view());
  body.addOwned(std::move(parts.tail));
  return exchange(*this, "POST", RequestBodies::uploadPath(folderId), headers, body,
                  StatusMaps::kUpload, "upload", __LINE__, errorInfo, [&](const Answer& answer) {
                    return AnswerParsers::parseFileIdXml(fileId, answer.body);
                  });
}

int Transmission::getTagList(TagList& list, const std::string& sessionId,
                             const std::string& orderBy, const std::string& sortBy) {
  if (sessionId.empty()) return badArgument("getTagList", __LINE__);
  // The tag list is read with the ordering and sorting given, and parsed from a 200 answer.
  return exchange(
      *this, "GET", RequestBodies::tagListPath(orderBy, sortBy), formHeaders(sessionId),
      RequestBody(), StatusMaps::kCommon, "getTagList", __LINE__, nullptr,
      [&](const Answer& answer) { return AnswerParsers::parseTagListXml(list, answer.body); });
}
