// Transmission: session and account requests, and plain downloads.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "records/BinaryData.h"
#include "records/LoginData.h"
#include "serviceclient/AnswerParsers.h"
#include "serviceclient/RequestBodies.h"
#include "serviceclient/Transmission.h"
#include "serviceclient/TransmissionRequests.h"
#include "settings/NoticeList.h"

using namespace TransmissionRequests;

namespace {

// The same path serves login (POST), logout (DELETE) and the session check (GET).
constexpr const char* kLoginPath = "/service/orb/login";

// Removes what a failed download left at path. 0, or 1104.
int removeLeftover(const std::string& path) {
  // A file that is already absent counts as removed.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return Code::kOk;
  return Code::kFileDelete;
}

}  // namespace

// No session id is sent yet. On 200 the session id from the answer header is stored before the
// body is parsed, and the parser's code is the result. Failures are logged, since no ErrorInfo is
// passed.
int Transmission::login(LoginData& login, const std::string& loginId, const std::string& password) {
  const S_REQUEST_HEADER_INFO headers = formHeaders("");
  RequestBody body;
  body.addOwned(RequestBodies::loginBody(loginId, password));
  return exchange(*this, "POST", kLoginPath, headers, body, StatusMaps::kLogin, "login", __LINE__,
                  nullptr, [&](const Answer& answer) {
                    login.setSessionId(answer.header.sessionId);
                    return AnswerParsers::parseLoginXml(login, answer.body);
                  });
}

// Transport failures come back as their code. A non-200 status is only logged, with its mapped
// code, and the result is still kOk.
int Transmission::logout(const std::string& sessionId) {
  if (sessionId.empty()) return badArgument("logout", __LINE__);
  Answer answer;
  const int rc = execute("DELETE", kLoginPath, formHeaders(sessionId), RequestBody(), answer.header,
                         answer.body, nullptr);
  if (rc != Code::kOk) return rc;
  if (answer.header.statusCode != 200) {
    // The session is over for the client whatever the service says.
    reportStatus(
        mapStatus(StatusMaps::kLogMessage, answer.header.statusCode, answer.header.errorCode),
        answer, "logout", __LINE__, nullptr);
  }
  return Code::kOk;
}

// `valid` is set only when the exchange itself succeeded. A 401 with service error 3 returns 9997
// without a log line. A 407 is logged as 1302 and any other status as kSystem, and both return kOk
// with `valid` false.
int Transmission::checkLogin(bool& valid, const std::string& sessionId) {
  if (sessionId.empty()) return badArgument("checkLogin", __LINE__);
  Answer answer;
  const int rc = execute("GET", kLoginPath, formHeaders(sessionId), RequestBody(), answer.header,
                         answer.body, nullptr);
  if (rc != Code::kOk) return rc;
  valid = answer.header.statusCode == 200;
  if (valid) return Code::kOk;
  if (answer.header.statusCode == 401 && answer.header.errorCode == 3) return 9997;  // ended
  reportStatus(answer.header.statusCode == 407 ? 1302 : Code::kSystem, answer, "checkLogin",
               __LINE__, nullptr);
  return Code::kOk;
}

int Transmission::getMessage(NoticeList& list, const std::string& sessionId) {
  if (sessionId.empty()) return badArgument("getMessage", __LINE__);
  // The messages request always asks with device=2.
  return exchange(
      *this, "GET", "/service/orb/messages?device=2", formHeaders(sessionId), RequestBody(),
      StatusMaps::kCommon, "getMessage", __LINE__, nullptr,
      [&](const Answer& answer) { return AnswerParsers::parseMessageXml(list, answer.body); });
}

int Transmission::getUsage(NoticeList& list, const std::string& sessionId, bool keepUsageReport) {
  if (sessionId.empty()) return badArgument("getUsage", __LINE__);
  return exchange(*this, "GET", "/service/orb/usage", formHeaders(sessionId), RequestBody(),
                  StatusMaps::kCommon, "getUsage", __LINE__, nullptr, [&](const Answer& answer) {
                    return AnswerParsers::parseUsageXml(list, answer.body, keepUsageReport);
                  });
}

int Transmission::getBinary(BinaryData* binary, const std::string& filePath,
                            const std::string& url) {
  // With `binary` the answer is kept in memory and `filePath` is not used. Without it a path is
  // required, and `url` is always required.
  if ((!binary && filePath.empty()) || url.empty()) return badArgument("getBinary", __LINE__);
  const S_REQUEST_HEADER_INFO headers = formHeaders("");
  // 404 maps to 1004, 407 to 1302, and 409 only with service error 31 maps to 8008. Every other
  // status is left to mapStatus.
  static constexpr StatusRule kRules[] = {
      {404, StatusRule::kAny, 1004}, {407, StatusRule::kAny, 1302}, {409, 31, 8008}};
  if (binary) {
    return exchange(*this, "GET", url, headers, RequestBody(), kRules, "getBinary", __LINE__,
                    nullptr, [&](Answer& answer) {
                      binary->setBinary(std::move(answer.body));
                      return Code::kOk;
                    });
  }

  // Into a file: an earlier file there goes first, and the body is written as it arrives.
  int rc = removeLeftover(filePath);
  if (rc != Code::kOk) {
    reportFailure(rc, "getBinary", __LINE__, nullptr);
    return rc;
  }
  int fd = -1;
  int fileError = Code::kOk;
  // Opens the file once, on the first 200 chunk. After a failed open it never tries again. O_EXCL
  // and O_NOFOLLOW make the open fail on any existing file or link there.
  auto openFile = [&] {
    if (fd >= 0 || fileError != Code::kOk) return;
    fd = ::open(filePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) fileError = Code::kFileOpen;
  };
  S_RESPONSE_HEADER_INFO response;
  rc = executeStreaming(
      "GET", url, headers, RequestBody(), response,
      [&](const S_RESPONSE_HEADER_INFO& header, std::string_view bytes) {
        // Chunks of an answer with another status are taken, but nothing is written for them.
        if (header.statusCode != 200) return true;  // an error page is not the file
        openFile();
        while (fileError == Code::kOk && !bytes.empty()) {
          // write may take only part of the chunk. The loop keeps writing the rest, retries after
          // EINTR, and treats any other failure or a zero count as a write error.
          const ssize_t written = ::write(fd, bytes.data(), bytes.size());
          if (written < 0 && errno == EINTR) continue;
          if (written <= 0) {
            fileError = Code::kFileWrite;
            break;
          }
          bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return fileError == Code::kOk;
      },
      nullptr);
  // A 200 answer with no body chunk still creates the file, empty.
  if (rc == Code::kOk && response.statusCode == 200) openFile();  // an empty file
  // A failing close is a write error unless an earlier file error is already recorded.
  if (fd >= 0 && ::close(fd) != 0 && fileError == Code::kOk) fileError = Code::kFileWrite;

  // A file error replaces the exchange's result. A non-200 status is mapped only when the transfer
  // itself succeeded.
  if (fileError != Code::kOk) {
    rc = fileError;
    reportFailure(rc, "getBinary", __LINE__, nullptr);
  } else if (rc == Code::kOk && response.statusCode != 200) {
    Answer answer;
    answer.header = response;
    rc = mapStatus(kRules, response.statusCode, response.errorCode);
    reportStatus(rc, answer, "getBinary", __LINE__, nullptr);
  }
  // Any failure removes the partial file. If that removal fails, kFileDelete becomes the result.
  if (rc != Code::kOk && removeLeftover(filePath) != Code::kOk) {
    reportFailure(Code::kFileDelete, "getBinary", __LINE__, nullptr);
    return Code::kFileDelete;
  }
  return rc;
}
