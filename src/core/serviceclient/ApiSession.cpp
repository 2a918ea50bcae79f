// Api: shared steps, session and notices.
#include <memory>

#include "foundation/Common.h"
#include "foundation/ErrorInfo.h"
#include "records/LoginData.h"
#include "records/NoticeData.h"
#include "serviceclient/Api.h"
#include "serviceclient/ApiInternal.h"
#include "settings/NoticeList.h"

namespace ApiInternal {

// Each call builds a new exchange. The context's serviceConfig, when set, overrides the default
// for that exchange only.
std::unique_ptr<Transmission> makeTransmission(const ApiContext& context) {
  auto transmission = std::make_unique<Transmission>(context.connectSettings, context.clientData);
  if (context.serviceConfig) transmission->setServiceConfig(*context.serviceConfig);
  return transmission;
}

std::string lastName(const std::string& path) {
  // "/a/b" gives "b", "b" gives "b", and "a/" gives "".
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int createFolderFromLocal(std::string& id, const ApiContext& context, const std::string& sessionId,
                          const std::string& parentId, const std::string& path, const TagList* tags,
                          const char* function, ErrorInfo* errorInfo) {
  S_FILE_ATTRIBUTE attribute;
  // Reading the attributes fails before any connection is made.
  int rc = Common::getFileAttribute(attribute, path, errorInfo);
  if (rc != Code::kOk) return rc;
  // A path that is not a directory is recorded against the caller's function name and refused with
  // kSystem.
  if (!attribute.isDir) {
    recordFailure(errorInfo, Code::kSystem, function, __LINE__);
    return Code::kSystem;
  }
  std::unique_ptr<Transmission> t = makeTransmission(context);
  // Connecting and creating are retried separately on one exchange, so a retried createFolder does
  // not reconnect first.
  rc = retry(Api::kAttempts, [&] { return t->connect(errorInfo); });
  if (rc != Code::kOk) return rc;
  const std::string name = lastName(path);
  rc = retry(Api::kAttempts, [&] {
    // Only the last name of the path is sent; the folder takes its times and hidden flag from the
    // local directory.
    return t->createFolder(id, sessionId, parentId, name, kFolderKind, tags, attribute.atime,
                           attribute.mtime, attribute.hidden, errorInfo);
  });
  if (rc != Code::kOk) return rc;
  // After a successful create, the disconnect's result becomes the function's result, even though
  // id is already filled.
  return t->disconnect(errorInfo);
}

void recordFailure(ErrorInfo* errorInfo, int code, const char* function, int line) {
  if (errorInfo) {
    // With an ErrorInfo the failure is stored under "Utils/Api" and not logged. Without one, only
    // the log receives it.
    errorInfo->setErrorInfo(code, "Utils/Api", function, line, nullptr);
  } else {
    Log::writeErrorLog(__FILE__, function, line, Error::getErrorMessage(code));
  }
}

void recordUploadDetail(ErrorInfo* errorInfo, const std::string& path, long long size,
                        const std::string& parentId) {
  // A null errorInfo is allowed: the call then records nothing.
  if (!errorInfo) return;
  errorInfo->setFilePath(path);
  errorInfo->setFileSize(size);
  errorInfo->setParentId(parentId);
}

}  // namespace ApiInternal

using namespace ApiInternal;

// login needs no sessionId; it is the one call here retried up to kLoginAttempts rather than
// kAttempts.
int Api::login(LoginData& login, const ApiContext& context, const std::string& loginId,
               const std::string& password) {
  if (!hasContext(context)) {
    TESSARA_LOG_ERROR("login", Code::kBadArgument);
    return Code::kBadArgument;
  }
  return transact(context, kLoginAttempts, nullptr,
                  [&](Transmission& t) { return t.login(login, loginId, password); });
}

int Api::logout(const ApiContext& context, const std::string& sessionId) {
  // Without a session there is nothing to end, so an empty sessionId is a bad argument.
  if (!hasContext(context) || sessionId.empty()) {
    TESSARA_LOG_ERROR("logout", Code::kBadArgument);
    return Code::kBadArgument;
  }
  return transact(context, kAttempts, nullptr,
                  [&](Transmission& t) { return t.logout(sessionId); });
}

int Api::checkLogin(bool& valid, const ApiContext& context, const std::string& sessionId) {
  if (!hasContext(context) || sessionId.empty()) {
    TESSARA_LOG_ERROR("checkLogin", Code::kBadArgument);
    return Code::kBadArgument;
  }
  // valid is written by the request itself; after a failed transaction its value is whatever the
  // last attempt left.
  return transact(context, kAttempts, nullptr,
                  [&](Transmission& t) { return t.checkLogin(valid, sessionId); });
}

int Api::getNoticeList(NoticeList& list, const ApiContext& context, const std::string& sessionId,
                       bool keepUsageReport) {
  if (!hasContext(context) || sessionId.empty()) {
    TESSARA_LOG_ERROR("getNoticeList", Code::kBadArgument);
    return Code::kBadArgument;
  }
  // Each attempt reads into its own list, so an attempt cut short after the usage answer
  // leaves no second usage notice behind.
  NoticeList fetched(list.getAccountId(), list.getSaveDirPath());
  const int rc = transact(context, kAttempts, nullptr, [&](Transmission& t) {
    fetched.releaseNoticeDataList();
    int result = t.getUsage(fetched, sessionId, keepUsageReport);
    // The messages are asked for only after the usage answer succeeds; a failure in either step
    // fails the attempt.
    if (result == Code::kOk) result = t.getMessage(fetched, sessionId);
    return result;
  });
  if (rc != Code::kOk) return rc;
  // Notices reach the caller's list only after the whole transaction succeeds. If one add fails,
  // the notices added before it stay in the list.
  for (std::int32_t i = 0; i < fetched.getNoticeDataCount(); ++i) {
    const int added = list.addNoticeData(fetched.getNoticeData(i));
    if (added != Code::kOk) return added;
  }
  return Code::kOk;
}
