// Header records, the request's header lines and the reading of the answer's header.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "foundation/Error.h"
#include "foundation/ErrorInfo.h"
#include "foundation/Log.h"
#include "records/ClientData.h"
#include "serviceclient/CookieData.h"
#include "serviceclient/Transmission.h"

namespace {

// Returns an empty string for null. Otherwise it copies the text and keeps at most `max` bytes,
// counted in bytes rather than characters: "abcdef" with max 3 gives "abc".
std::string cut(const char* text, std::size_t max) {
  if (text == nullptr) return {};
  std::string out(text);
  if (out.size() > max) out.resize(max);
  return out;
}

// Unequal lengths fail at once. Otherwise each byte pair is compared through tolower, so
// "content-type" equals "Content-Type". The unsigned char casts keep bytes above 0x7F from
// reaching tolower as negative values.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The upper-case spelling first, then the mixed-case one, then any letter case.
const std::string* findField(const Transmission::HeaderFields& fields, std::string_view upper,
                             std::string_view mixed) {
  // In each pass the first field in `fields` order that matches wins, so a duplicate header gives
  // its earliest value. The result points into `fields` and is valid only while `fields` is.
  for (const auto& field : fields) {
    if (field.first == upper) return &field.second;
  }
  for (const auto& field : fields) {
    if (field.first == mixed) return &field.second;
  }
  // This pass compares with `upper` only. In every call in this file, `mixed` differs from `upper`
  // only in letter case, so this pass also catches any spelling of it.
  for (const auto& field : fields) {
    if (equalsIgnoreCase(field.first, upper)) return &field.second;
  }
  return nullptr;
}

// True when the value holds a CR or an LF anywhere. Either byte would end the header line early.
bool hasLineBreak(std::string_view value) {
  return value.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

// Writes the failure into `errorInfo` when one is given, and to the error log otherwise, never
// both.
void Transmission::reportFailure(int code, const char* function, int line, ErrorInfo* errorInfo) {
  if (errorInfo != nullptr) {
    errorInfo->setErrorInfo(code, kSourceFile, function, line, nullptr);
  } else {
    Log::writeErrorLog(kSourceFile, function, line, Error::getErrorMessage(code));
  }
}

// Value-initialises the whole record. The release function below does the same, so releasing and
// initialising are one operation.
void Transmission::initRequestHeaderInfo(S_REQUEST_HEADER_INFO& info) {
  info = S_REQUEST_HEADER_INFO{};
}

int Transmission::setRequestHeaderInfo(S_REQUEST_HEADER_INFO& info, const char* contentType,
                                       const char* sessionId, const char* autobackupId,
                                       std::int64_t fileOffset, std::int64_t fileSize,
                                       std::int64_t filePartSize, ErrorInfo* /*errorInfo*/) {
  // Releasing first means that every field not set below keeps its initial value rather than one
  // left from an earlier call.
  releaseRequestHeaderInfo(info);
  info.contentType = cut(contentType, kContentTypeMax);
  info.sessionId = cut(sessionId, kTextMax);
  info.autobackupId = cut(autobackupId, kTextMax);
  // A negative offset or size is not stored. The field keeps its initial value, and
  // sendRequestHeader writes these headers only for values of 0 or more.
  if (fileOffset >= 0) info.fileOffset = fileOffset;
  if (fileSize >= 0) info.fileSize = fileSize;
  if (filePartSize >= 0) info.filePartSize = filePartSize;
  // Always succeeds; `errorInfo` is not used.
  return Code::kOk;
}

int Transmission::setRequestHeaderInfo(S_REQUEST_HEADER_INFO& info, const char* contentType,
                                       ErrorInfo* errorInfo) {
  // The shorter overloads pass null ids and -1 sizes. The cut ids become empty strings, and the
  // size fields stay as initialisation left them.
  return setRequestHeaderInfo(info, contentType, nullptr, nullptr, -1, -1, -1, errorInfo);
}

int Transmission::setRequestHeaderInfo(S_REQUEST_HEADER_INFO& info, const char* contentType,
                                       const char* sessionId, ErrorInfo* errorInfo) {
  return setRequestHeaderInfo(info, contentType, sessionId, nullptr, -1, -1, -1, errorInfo);
}

int Transmission::setRequestHeaderInfo(S_REQUEST_HEADER_INFO& info, const char* contentType,
                                       const char* sessionId, const char* autobackupId,
                                       ErrorInfo* errorInfo) {
  return setRequestHeaderInfo(info, contentType, sessionId, autobackupId, -1, -1, -1, errorInfo);
}

void Transmission::releaseRequestHeaderInfo(S_REQUEST_HEADER_INFO& info) {
  initRequestHeaderInfo(info);
}

void Transmission::initResponseHeaderInfo(S_RESPONSE_HEADER_INFO& info) {
  info = S_RESPONSE_HEADER_INFO{};
}

int Transmission::setResponseHeaderInfo(S_RESPONSE_HEADER_INFO& info, std::uint32_t statusCode,
                                        const char* contentType, std::uint32_t contentLength,
                                        const char* sessionId, std::int64_t fileSize,
                                        std::uint32_t errorCode, const char* errorString,
                                        ErrorInfo* /*errorInfo*/) {
  // Unlike the request record, `fileSize` is stored even when negative. Every text is cut to its
  // maximum in bytes.
  releaseResponseHeaderInfo(info);
  info.statusCode = statusCode;
  info.contentType = cut(contentType, kContentTypeMax);
  info.contentLength = contentLength;
  info.sessionId = cut(sessionId, kTextMax);
  info.fileSize = fileSize;
  info.errorCode = errorCode;
  info.errorString = cut(errorString, kTextMax);
  return Code::kOk;
}

void Transmission::releaseResponseHeaderInfo(S_RESPONSE_HEADER_INFO& info) {
  initResponseHeaderInfo(info);
}

int Transmission::makeUserAgent(std::string& out, ErrorInfo* errorInfo) const {
  // The agent string is built from the client data, so a missing clientData_ is a bad argument.
  if (clientData_ == nullptr) {
    reportFailure(Code::kBadArgument, "makeUserAgent", __LINE__, errorInfo);
    return Code::kBadArgument;
  }
  char text[1025];
  // snprintf stops at 1024 characters plus the terminator. For example, version "2.1", OS version
  // "22.04" and a 1920x1080 screen give "tes-client/2.1 (Corvane; Linux 22.04; [1920x1080])".
  std::snprintf(text, sizeof text, "tes-client/%s (Corvane; %s %s; [%dx%d])",
                clientData_->getAppVersion().c_str(), "Linux", clientData_->getOSVersion().c_str(),
                static_cast<int>(clientData_->getResolutionWidth()),
                static_cast<int>(clientData_->getResolutionHeight()));
  out = text;
  return Code::kOk;
}

int Transmission::sendRequestHeader(std::vector<std::string>& lines,
                                    const S_REQUEST_HEADER_INFO& info, ErrorInfo* errorInfo) const {
  // Every check below comes before the first push_back, so on any failure `lines` is returned
  // empty.
  lines.clear();
  std::string userAgent;
  int rc = makeUserAgent(userAgent, errorInfo);
  if (rc != Code::kOk) return rc;
  // A value from outside must never add a header line of its own.
  for (std::string_view value :
       {std::string_view(userAgent), std::string_view(info.contentType),
        std::string_view(info.sessionId), std::string_view(info.autobackupId)}) {
    if (hasLineBreak(value)) {
      reportFailure(Code::kBadArgument, "sendRequestHeader", __LINE__, errorInfo);
      return Code::kBadArgument;
    }
  }
  // The fixed order is: agent, content type, company and service ids, then the optional session,
  // autobackup and three size lines. An empty text or a negative size leaves its line out.
  lines.push_back("User-Agent: " + userAgent);
  if (!info.contentType.empty()) lines.push_back("Content-Type: " + info.contentType);
  lines.push_back(std::string("X-ORB-Company-id: ") + kCompanyId);
  lines.push_back(std::string("X-ORB-Service-id: ") + kServiceId);
  if (!info.sessionId.empty()) lines.push_back("X-ORB-Session-id: " + info.sessionId);
  if (!info.autobackupId.empty()) lines.push_back("X-ORB-Autobackup-id: " + info.autobackupId);
  if (info.fileOffset >= 0)
    lines.push_back("X-ORB-File-Offset: " + std::to_string(info.fileOffset));
  if (info.fileSize >= 0) lines.push_back("X-ORB-File-Size: " + std::to_string(info.fileSize));
  if (info.filePartSize >= 0) {
    lines.push_back("X-ORB-Filepart-Size: " + std::to_string(info.filePartSize));
  }

  std::string cookie;
  // Without the load balancer's cookie a request still reaches the service: a cookie file
  // that cannot be read is logged (inside) and the request goes without it.
  (void)CookieData::getCookieHeader(cookie);
  // A cookie holding a line break is left out without failing the request, unlike the values
  // checked above.
  if (!cookie.empty() && !hasLineBreak(cookie)) lines.push_back("Cookie: " + cookie);
  return Code::kOk;
}

int Transmission::storeCookies(std::string_view setCookie, ErrorInfo* errorInfo) {
  // A value longer than kSetCookieMax is cut to that many bytes before it is stored. Failures are
  // reported under the caller's name, readResponseHeader.
  if (setCookie.size() > kSetCookieMax) setCookie = setCookie.substr(0, kSetCookieMax);
  const int rc = CookieData::storeSetCookie(setCookie);
  if (rc != Code::kOk) reportFailure(rc, "readResponseHeader", __LINE__, errorInfo);
  return rc;
}

int Transmission::readResponseHeader(const HeaderFields& fields, std::uint32_t statusCode,
                                     S_RESPONSE_HEADER_INFO& response, ErrorInfo* errorInfo) {
  // A header that is absent reads as an empty string. The numeric conversions below then give 0
  // for it, so a missing Content-Length becomes 0.
  auto text = [&](std::string_view upper, std::string_view mixed) -> std::string {
    const std::string* value = findField(fields, upper, mixed);
    return value != nullptr ? *value : std::string();
  };
  const std::string contentType = text("Content-Type", "Content-type");
  const std::string contentLength = text("Content-Length", "Content-length");
  const std::string sessionId = text("X-ORB-Session-id", "X-Orb-Session-Id");
  std::string fileSize = text("X-ORB-File-Size", "X-Orb-File-Size");
  // The file size text is cut to 4096 bytes before atoll reads it.
  if (fileSize.size() > 4096) fileSize.resize(4096);
  const std::string errorCode = text("X-ORB-Error-Code", "X-Orb-Error-Code");
  const std::string errorString = text("X-ORB-Error-String", "X-Orb-Error-String");

  // Several Set-Cookie fields read as one, joined the way a header dictionary joins them.
  std::string setCookie;
  bool anyCookie = false;
  // Every Set-Cookie field counts, in any letter case. Fields "a=1" and "b=2" become "a=1, b=2".
  for (const auto& field : fields) {
    if (!equalsIgnoreCase(field.first, "Set-Cookie")) continue;
    if (anyCookie) setCookie += ", ";
    setCookie += field.second;
    anyCookie = true;
  }
  // The service has answered: a cookie that cannot be kept is logged (inside), and the
  // answer stands.
  if (anyCookie) (void)storeCookies(setCookie, nullptr);

  // setResponseHeaderInfo always returns kOk, so this function does too; transport and cookie
  // problems are not reported through its result.
  return setResponseHeaderInfo(
      response, statusCode, contentType.c_str(),
      static_cast<std::uint32_t>(std::strtoul(contentLength.c_str(), nullptr, 10)),
      sessionId.c_str(), std::atoll(fileSize.c_str()),
      static_cast<std::uint32_t>(std::atoi(errorCode.c_str())), errorString.c_str(), errorInfo);
}

// Takes the first line starting with "VERSION_ID=" (11 characters skipped). It drops trailing CR
// and spaces, then one pair of matching quotes, so VERSION_ID="22.04" gives 22.04. An unreadable
// file or no such line gives an empty string.
std::string Transmission::readOsVersion(const std::string& osReleasePath) {
  std::ifstream in(osReleasePath);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VERSION_ID=", 0) != 0) continue;
    std::string value = line.substr(11);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return {};
}
