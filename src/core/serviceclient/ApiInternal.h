#pragma once
// Shared steps of the Api operations. Private to Api*.cpp.
#include <memory>
#include <string>

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "platform/Timeouts.h"
#include "serviceclient/Api.h"
#include "serviceclient/CurlErrorMap.h"
#include "serviceclient/Transmission.h"

namespace ApiInternal {

// The file type a client asks for when it creates a folder.
inline constexpr char kFolderKind = '9';

inline bool hasContext(const ApiContext& context) {
  return context.connectSettings && context.clientData;
}

std::unique_ptr<Transmission> makeTransmission(const ApiContext& context);

// Runs request until it succeeds, fails with a code that is no communication failure, or
// `attempts` are used up; waits between attempts. Returns the last code.
template <typename Request>
int retry(int attempts, Request&& request) {
  for (int n = 1;; ++n) {
    const int rc = request();
    if (rc == Code::kOk) return rc;
    if (!isCommunicationError(rc) || !CurlErrorMap::passing(rc) || n >= attempts ||
        Transmission::stopping())
      return rc;
    Sleeper::process().sleepFor(Timeouts::retryWait());
    if (Transmission::stopping()) return rc;
  }
}

// Each attempt connects, then issues the request.
template <typename Request>
int attempt(Transmission& transmission, int attempts, ErrorInfo* errorInfo, Request&& request) {
  return retry(attempts, [&] {
    int rc = transmission.connect(errorInfo);
    if (rc == Code::kOk) rc = request(transmission);
    return rc;
  });
}

// One whole transaction: a fresh exchange, the attempts, then the disconnect, whose result
// is the operation's on success. After a failure the exchange is dropped without it.
template <typename Request>
int transact(const ApiContext& context, int attempts, ErrorInfo* errorInfo, Request&& request) {
  std::unique_ptr<Transmission> transmission = makeTransmission(context);
  const int rc = attempt(*transmission, attempts, errorInfo, std::forward<Request>(request));
  if (rc != Code::kOk) return rc;
  return transmission->disconnect(errorInfo);
}

// The text after the last "/" of path (the whole path when it holds none).
std::string lastName(const std::string& path);

// Puts the local side of an upload failure into errorInfo (when given).
void recordUploadDetail(ErrorInfo* errorInfo, const std::string& path, long long size,
                        const std::string& parentId);

// Creates the folder named after the local directory `path` under parentId, with its times and
// the given tags (may be null); 9999 when path is not a directory. `function` names the caller
// in the failure record.
int createFolderFromLocal(std::string& id, const ApiContext& context, const std::string& sessionId,
                          const std::string& parentId, const std::string& path, const TagList* tags,
                          const char* function, ErrorInfo* errorInfo);

// Records a failure of an Api step in errorInfo, or logs it without one.
void recordFailure(ErrorInfo* errorInfo, int code, const char* function, int line);

}  // namespace ApiInternal
