#pragma once
// The request skeleton shared by the request operations of Transmission (Transmission*.cpp):
// send, read the whole answer, map a non-success status. Private to those files.
#include <span>
#include <string>
#include <utility>

#include "foundation/Error.h"
#include "foundation/ErrorInfo.h"
#include "foundation/Log.h"
#include "serviceclient/StatusMap.h"
#include "serviceclient/Transmission.h"

namespace TransmissionRequests {

struct Answer {
  S_RESPONSE_HEADER_INFO header;
  std::string body;
};

// The request headers most requests carry: form content type and the session id.
inline S_REQUEST_HEADER_INFO formHeaders(const std::string& sessionId) {
  S_REQUEST_HEADER_INFO info;
  Transmission::setRequestHeaderInfo(info, Transmission::kFormContentType,
                                     sessionId.empty() ? nullptr : sessionId.c_str(), nullptr);
  return info;
}

inline int badArgument(const char* function, int line, ErrorInfo* errorInfo = nullptr) {
  Transmission::reportFailure(Code::kBadArgument, function, line, errorInfo);
  return Code::kBadArgument;
}

// A status the request does not accept: into errorInfo with the service's codes, or one log
// line with both numbers.
inline void reportStatus(int code, const Answer& answer, const char* function, int line,
                         ErrorInfo* errorInfo) {
  if (errorInfo) {
    Transmission::reportFailure(code, function, line, errorInfo);
    errorInfo->setServerStatusCode(static_cast<int>(answer.header.statusCode));
    errorInfo->setServerErrorCode(static_cast<int>(answer.header.errorCode));
    return;
  }
  Log::writeErrorLog(Transmission::kSourceFile, function, line, Error::getErrorMessage(code),
                     static_cast<long long>(answer.header.statusCode),
                     static_cast<long long>(answer.header.errorCode));
}

// Sends the request. 200 hands the answer to onSuccess, whose code is the result; any other
// status is mapped with `rules` and reported. Transport failures come back as they are
// (the exchange has reported them).
template <typename OnSuccess>
int exchange(Transmission& transmission, const char* method, const std::string& path,
             const S_REQUEST_HEADER_INFO& headers, const RequestBody& body,
             std::span<const StatusRule> rules, const char* function, int line,
             ErrorInfo* errorInfo, OnSuccess&& onSuccess) {
  Answer answer;
  const int rc =
      transmission.execute(method, path, headers, body, answer.header, answer.body, errorInfo);
  if (rc != Code::kOk) return rc;
  if (answer.header.statusCode == 200) return onSuccess(answer);
  const int code = mapStatus(rules, answer.header.statusCode, answer.header.errorCode);
  reportStatus(code, answer, function, line, errorInfo);
  return code;
}

}  // namespace TransmissionRequests
