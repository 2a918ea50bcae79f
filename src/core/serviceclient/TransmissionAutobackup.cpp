// Transmission: automatic-backup runs, their histories, restore points and downloads.
#include <algorithm>

#include "records/BackupFileList.h"
#include "records/BinaryData.h"
#include "records/HistoryData.h"
#include "records/HistoryList.h"
#include "records/RestorePointList.h"
#include "serviceclient/AnswerParsers.h"
#include "serviceclient/RequestBodies.h"
#include "serviceclient/Transmission.h"
#include "serviceclient/TransmissionRequests.h"

using namespace TransmissionRequests;

namespace {

// Builds the header record for a run request. An empty autobackupId is passed as null, so the
// field stays empty and X-ORB-Autobackup-id is not sent. Negative numbers are left out in the same
// way. No ErrorInfo is given because setRequestHeaderInfo always returns 0.
S_REQUEST_HEADER_INFO runHeaders(const std::string& sessionId, const std::string& autobackupId,
                                 const std::string& contentType, long long fileOffset,
                                 long long fileSize, long long partSize) {
  S_REQUEST_HEADER_INFO info;
  Transmission::setRequestHeaderInfo(info, contentType.c_str(), sessionId.c_str(),
                                     autobackupId.empty() ? nullptr : autobackupId.c_str(),
                                     fileOffset, fileSize, partSize, nullptr);
  return info;
}

}  // namespace

int Transmission::autobackupStart(std::string& autobackupId, const std::string& sessionId,
                                  const std::string& clientAutobackupId,
                                  const std::string& fromFolder, const std::string& toFolderId,
                                  int fileCount, long long fileSize) {
  // A fileCount or fileSize of zero is accepted; only negative values are refused, and no request
  // is sent for them.
  if (sessionId.empty() || clientAutobackupId.empty() || fromFolder.empty() || toFolderId.empty() ||
      fileCount < 0 || fileSize < 0) {
    return badArgument("autobackupStart", __LINE__);
  }
  RequestBody body;
  // The form text is a temporary, so it goes in through addOwned, which keeps its own copy until
  // the exchange returns.
  body.addOwned(RequestBodies::autobackupStartBody(clientAutobackupId, fromFolder, toFolderId,
                                                   fileCount, fileSize));
  // The plain form headers carry no run id yet; the service hands out the id, and the parser
  // writes it into autobackupId. Passing nullptr means no ErrorInfo receives the failure.
  return exchange(*this, "POST", "/service/orb/autobackup/start", formHeaders(sessionId), body,
                  StatusMaps::kAutobackupStart, "autobackupStart", __LINE__, nullptr,
                  [&](const Answer& answer) {
                    return AnswerParsers::parseAutobackupStartXml(autobackupId, answer.body);
                  });
}

int Transmission::autobackupUpload(std::string& fileId, const std::string& sessionId,
                                   const std::string& autobackupId, const std::string& folderId,
                                   long long fileOffset, long long fileSize,
                                   const std::string& fileName, const std::string& relativePath,
                                   long atime, long mtime, bool hidden, const BinaryData& data,
                                   ErrorInfo* errorInfo) {
  if (sessionId.empty() || autobackupId.empty() || folderId.empty() || fileName.empty() ||
      relativePath.empty()) {
    return badArgument("autobackupUpload", __LINE__, errorInfo);
  }
  // Offset and size are sent as X-ORB-File-Offset and X-ORB-File-Size; -1 for filePartSize keeps
  // X-ORB-Filepart-Size out. A negative offset or size is not refused here: setRequestHeaderInfo
  // just leaves it unsent.
  const S_REQUEST_HEADER_INFO headers = runHeaders(
      sessionId, autobackupId, RequestBodies::multipartContentType(), fileOffset, fileSize, -1);
  // The head and tail are built from data.size(), so they must describe exactly the bytes added
  // between them.
  RequestBodies::MultipartBody parts = RequestBodies::autobackupUploadBody(
      relativePath, atime, mtime, hidden, fileName, data.size());
  RequestBody body;
  body.addOwned(std::move(parts.head));
  // The part is borrowed rather than copied. This holds because exchange() runs synchronously
  // inside this call, while `data` is still alive and unchanged.
  body.add(data.view());
  // The order head, data, tail is the order the bytes travel, so it must not change.
  body.addOwned(std::move(parts.tail));
  return exchange(
      *this, "POST", RequestBodies::autobackupUploadPath(folderId), headers, body,
      StatusMaps::kAutobackupUpload, "autobackupUpload", __LINE__, errorInfo,
      [&](const Answer& answer) { return AnswerParsers::parseFileIdXml(fileId, answer.body); });
}

int Transmission::autobackupEnd(HistoryData& history, const std::string& sessionId,
                                const std::string& autobackupId, char errorStatus) {
  // errorStatus is passed on unchecked; only the two ids are required.
  if (sessionId.empty() || autobackupId.empty()) return badArgument("autobackupEnd", __LINE__);
  const S_REQUEST_HEADER_INFO headers =
      runHeaders(sessionId, autobackupId, kFormContentType, -1, -1, -1);
  RequestBody body;
  body.addOwned(RequestBodies::autobackupEndBody(errorStatus));
  return exchange(*this, "POST", "/service/orb/autobackup/end", headers, body, StatusMaps::kCommon,
                  "autobackupEnd", __LINE__, nullptr, [&](const Answer& answer) {
                    return AnswerParsers::parseAutobackupEndXml(history, answer.body);
                  });
}

int Transmission::autobackupDownload(BinaryData& data, const std::string& sessionId,
                                     long long fileOffset, long long partSize,
                                     const std::string& fileId, const std::string& targetDate) {
  if (sessionId.empty() || fileId.empty() || targetDate.empty() || fileOffset < 0 || partSize < 0) {
    return badArgument("autobackupDownload", __LINE__);
  }
  const S_REQUEST_HEADER_INFO headers =
      runHeaders(sessionId, "", kFormContentType, fileOffset, -1, partSize);
  // The answer is capped at the part's size, and never above kMaxAnswerBytes. For example,
  // partSize 2097152 gives a limit of 2097152, while a 100 MiB part gives 64 MiB. The cast is
  // sound because partSize was checked to be non-negative. The limit holds for this one exchange
  // only.
  limitNextAnswer(static_cast<std::size_t>(std::min<long long>(partSize, kMaxAnswerBytes)));
  return exchange(*this, "GET", RequestBodies::autobackupDownloadPath(fileId, targetDate), headers,
                  RequestBody(), StatusMaps::kWithNotFound, "autobackupDownload", __LINE__, nullptr,
                  [&](Answer& answer) {
                    // A part cut short on the way must never be written as if it were whole.
                    const long long received = static_cast<long long>(answer.body.size());
                    // An absent X-ORB-File-Size reads as 0, so a non-empty body without that
                    // header fails. A missing content type also fails. For example, a header of
                    // 1048576 with 1048000 bytes received returns kSystem and leaves `data`
                    // untouched.
                    if (answer.header.contentType.empty() || answer.header.fileSize != received) {
                      Log::writeErrorLog(kSourceFile, "autobackupDownload", __LINE__,
                                         Error::getErrorMessage(Code::kSystem),
                                         answer.header.fileSize, received);
                      return Code::kSystem;
                    }
                    // Moving the body hands the part over without copying it a second time.
                    data.setBinary(std::move(answer.body));
                    return Code::kOk;
                  });
}

int Transmission::getAutobackupHistoryList(HistoryList& list, const std::string& sessionId,
                                           int limit, long long offset) {
  if (sessionId.empty()) return badArgument("getAutobackupHistoryList", __LINE__);
  // limit and offset go into the path unchecked; only the session is required.
  return exchange(*this, "GET", RequestBodies::historyListPath(limit, offset),
                  formHeaders(sessionId), RequestBody(), StatusMaps::kCommon,
                  "getAutobackupHistoryList", __LINE__, nullptr, [&](const Answer& answer) {
                    return AnswerParsers::parseAutobackupHistoryListXml(list, answer.body);
                  });
}

int Transmission::getAutobackupHistoryDetailList(BackupFileList& list, const std::string& sessionId,
                                                 const std::string& autobackupId, int limit,
                                                 long long offset) {
  if (sessionId.empty() || autobackupId.empty()) {
    return badArgument("getAutobackupHistoryDetailList", __LINE__);
  }
  // The run id is part of the path here, not the X-ORB-Autobackup-id header.
  return exchange(*this, "GET", RequestBodies::historyDetailListPath(autobackupId, limit, offset),
                  formHeaders(sessionId), RequestBody(), StatusMaps::kCommon,
                  "getAutobackupHistoryDetailList", __LINE__, nullptr, [&](const Answer& answer) {
                    return AnswerParsers::parseAutobackupHistoryDetailListXml(list, answer.body);
                  });
}

int Transmission::getRestorePointList(RestorePointList& list, const std::string& sessionId,
                                      const std::string& folderId) {
  if (sessionId.empty() || folderId.empty()) return badArgument("getRestorePointList", __LINE__);
  return exchange(*this, "GET", RequestBodies::restorePointListPath(folderId),
                  formHeaders(sessionId), RequestBody(), StatusMaps::kWithNotFound,
                  "getRestorePointList", __LINE__, nullptr, [&](const Answer& answer) {
                    return AnswerParsers::parseRestorePointListXml(list, answer.body);
                  });
}

int Transmission::getRestoreFileList(BackupFileList& list, const std::string& sessionId,
                                     const std::string& folderId, const std::string& targetDate,
                                     int limit, long long offset,
                                     const std::string& localRestoreFolder) {
  if (sessionId.empty() || folderId.empty() || targetDate.empty()) {
    return badArgument("getRestoreFileList", __LINE__);
  }
  return exchange(
      *this, "GET", RequestBodies::restoreFileListPath(folderId, targetDate, limit, offset),
      formHeaders(sessionId), RequestBody(), StatusMaps::kWithNotFound, "getRestoreFileList",
      __LINE__, nullptr, [&](const Answer& answer) {
        // localRestoreFolder is never sent to the service; only the answer parser receives it.
        return AnswerParsers::parseRestoreFileListXml(list, answer.body, localRestoreFolder);
      });
}
