#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "serviceclient/ServiceConfig.h"

class ClientData;
class ConnectSettings;
class ErrorInfo;
class SystemProxy;

// Values of the per-request headers. Empty texts and negative numbers are not sent.
struct S_REQUEST_HEADER_INFO {
  std::string contentType;         // "Content-Type", at most 255 bytes
  std::string sessionId;           // "X-ORB-Session-id", at most 64
  std::string autobackupId;        // "X-ORB-Autobackup-id", at most 64
  std::int64_t fileOffset = -1;    // "X-ORB-File-Offset"
  std::int64_t fileSize = -1;      // "X-ORB-File-Size"
  std::int64_t filePartSize = -1;  // "X-ORB-Filepart-Size"
};

// What the answer's header said. Absent headers read as empty or 0.
struct S_RESPONSE_HEADER_INFO {
  std::uint32_t statusCode = 0;
  std::string contentType;  // at most 255 bytes
  std::uint32_t contentLength = 0;
  std::string sessionId;  // at most 64
  std::int64_t fileSize = 0;
  std::uint32_t errorCode = 0;  // the service's own code, not an HTTP status
  std::string errorString;      // at most 64
};

// A request body as a list of byte ranges sent one after the other, so that a 2 MiB part
// held by the caller is never copied into a second buffer. The bytes behind add() must stay
// alive and unchanged until the request returns; addOwned() keeps its own copy.
class RequestBody {
 public:
  RequestBody() = default;
  explicit RequestBody(std::string_view bytes) { add(bytes); }
  RequestBody(const RequestBody&) = delete;
  RequestBody& operator=(const RequestBody&) = delete;

  void add(std::string_view bytes);
  void addOwned(std::string bytes);

  std::uint64_t size() const { return size_; }
  const std::vector<std::string_view>& pieces() const { return pieces_; }
  // All pieces in one string (for tests and logs of small bodies).
  std::string joined() const;

 private:
  std::deque<std::string> owned_;
  std::vector<std::string_view> pieces_;
  std::uint64_t size_ = 0;
};

// The only class that talks to the service: one synchronous HTTP/1.1 exchange per call on the
// calling thread, answer read whole (or streamed to a sink). TLS 1.2 or later with the peer
// and host name always verified; no automatic redirects; no "Expect: 100-continue".
//
// Each thread keeps one libcurl transfer handle and its connection cache alive between
// requests, so a file sent in many parts travels over one connection; every request still
// carries exactly the headers listed under sendRequestHeader.
//
// An object borrows its ConnectSettings and ClientData (they must outlive it) and is used by
// one thread at a time. Failures are recorded in the ErrorInfo given, or logged without one.
class Transmission {
 public:
  static constexpr const char* kSourceFile = "Utils/Transmission";
  static constexpr const char* kCompanyId = "qel-pc";
  static constexpr const char* kServiceId = "q7tm2vd9kx4rw8ny3bz6hc5pj1fsa0le";
  static constexpr const char* kFormContentType = "application/x-www-form-urlencoded";
  static constexpr std::size_t kContentTypeMax = 255;
  static constexpr std::size_t kTextMax = 64;
  static constexpr std::size_t kSetCookieMax = 4096;

  using HeaderFields = std::vector<std::pair<std::string, std::string>>;
  // Receives the answer body piece by piece, after the header has been read into `header`.
  // Returning false ends the request with 1317.
  using BodySink = std::function<bool(const S_RESPONSE_HEADER_INFO& header, std::string_view)>;

  // The service address and extra CAs come from ServiceConfig::active() at construction.
  Transmission(ConnectSettings* connectSettings, ClientData* clientData);
  ~Transmission();
  Transmission(const Transmission&) = delete;
  Transmission& operator=(const Transmission&) = delete;

  void setConnectSettings(ConnectSettings* connectSettings) { connectSettings_ = connectSettings; }
  void setClientData(ClientData* clientData) { clientData_ = clientData; }
  void setServiceConfig(const ServiceConfig& config) { config_ = config; }
  const ServiceConfig& getServiceConfig() const { return config_; }
  // The desktop proxy settings used by proxy flag '2'; null: SystemProxy::process().
  void setSystemProxy(SystemProxy* systemProxy) { systemProxy_ = systemProxy; }

  // Kept for the callers' connect / request / disconnect pattern; they do nothing.
  int connect(ErrorInfo* errorInfo);
  int connect(const char* host, int port, ErrorInfo* errorInfo);
  int disconnect(ErrorInfo* errorInfo = nullptr);

  // ---- Header records ----
  static void initRequestHeaderInfo(S_REQUEST_HEADER_INFO& info);
  // Null texts leave a field empty; texts are cut to their widths; negative numbers are
  // "not sent". Always 0.
  static int setRequestHeaderInfo(S_REQUEST_HEADER_INFO& info, const char* contentType,
                                  const char* sessionId, const char* autobackupId,
                                  std::int64_t fileOffset, std::int64_t fileSize,
                                  std::int64_t filePartSize, ErrorInfo* errorInfo);
  static int setRequestHeaderInfo(S_REQUEST_HEADER_INFO& info, const char* contentType,
                                  ErrorInfo* errorInfo);
  static int setRequestHeaderInfo(S_REQUEST_HEADER_INFO& info, const char* contentType,
                                  const char* sessionId, ErrorInfo* errorInfo);
  static int setRequestHeaderInfo(S_REQUEST_HEADER_INFO& info, const char* contentType,
                                  const char* sessionId, const char* autobackupId,
                                  ErrorInfo* errorInfo);
  static void releaseRequestHeaderInfo(S_REQUEST_HEADER_INFO& info);
  static void initResponseHeaderInfo(S_RESPONSE_HEADER_INFO& info);
  static int setResponseHeaderInfo(S_RESPONSE_HEADER_INFO& info, std::uint32_t statusCode,
                                   const char* contentType, std::uint32_t contentLength,
                                   const char* sessionId, std::int64_t fileSize,
                                   std::uint32_t errorCode, const char* errorString,
                                   ErrorInfo* errorInfo);
  static void releaseResponseHeaderInfo(S_RESPONSE_HEADER_INFO& info);

  // ---- Request building ----
  // "tes-client/<app version> (Corvane; Linux <OS version>; [<width>x<height>])".
  // 1001 without client data.
  int makeUserAgent(std::string& out, ErrorInfo* errorInfo = nullptr) const;
  // The header lines of a request, in the order sent: User-Agent, Content-Type,
  // X-ORB-Company-id, X-ORB-Service-id, X-ORB-Session-id, X-ORB-Autobackup-id,
  // X-ORB-File-Offset, X-ORB-File-Size, X-ORB-Filepart-Size, Cookie (the last only when both
  // load-balancer cookies are present and unexpired). 1001 for a value holding CR or LF;
  // otherwise the code of the User-Agent reading (a cookie file that cannot be read is logged
  // and the request goes without the cookie).
  int sendRequestHeader(std::vector<std::string>& lines, const S_REQUEST_HEADER_INFO& info,
                        ErrorInfo* errorInfo) const;
  // `pathOrUrl` beginning with "/" is appended to the service origin; anything else is taken
  // as a complete URL. Only https is accepted, and http for loopback hosts (127.0.0.0/8,
  // ::1, localhost). 1312 otherwise.
  int urlCreateWithString(std::string& url, const std::string& pathOrUrl,
                          ErrorInfo* errorInfo) const;

  // ---- The exchange ----
  // Sends one request and reads the whole answer. `method` is "GET", "POST", "DELETE", ...;
  // a POST always sends `body` with its Content-Length (0 for an empty body); other methods
  // send a body only when it is not empty. On return 0 the answer's status, headers and body
  // are in `response` and `responseBody` whatever the status (the body is emptied for 407);
  // load-balancer cookies of the answer are stored on the way. A proxy that refuses the
  // tunnel with 407 gives 0 and status 407, like a 407 answer. Transport failures give the
  // codes of CurlErrorMap (1301..1324) (a cookie that cannot be stored is only logged): 1324
  // for an answer larger than its limit (checked before its bytes are kept) and 1306 when a
  // whole read timeout moves less than 1 KiB a second.
  int execute(const char* method, const std::string& pathOrUrl,
              const S_REQUEST_HEADER_INFO& request, const RequestBody& body,
              S_RESPONSE_HEADER_INFO& response, std::string& responseBody, ErrorInfo* errorInfo);
  // For a process that is stopping (SIGTERM): every exchange in flight ends within a second
  // (1301), each later one may take kStopGrace at most (time to close a run on a service that
  // answers), and no request is tried again (Api). Any thread may call these; a signal watcher
  // does. setStopping(false) is for tests.
  static void setStopping(bool stopping);
  static bool stopping();
  static constexpr std::chrono::seconds kStopGrace{3};

  // The largest answer execute() keeps, unless limitNextAnswer() asked for less.
  static constexpr std::size_t kMaxAnswerBytes = 64u * 1024 * 1024;
  // The answer of the next execute() may hold at most `bytes` (a part download: the part's
  // size). Only that one: the next gets kMaxAnswerBytes again.
  void limitNextAnswer(std::size_t bytes) { nextAnswerLimit_ = bytes; }
  // The same, but the body goes to `sink` as it arrives (large downloads to a file).
  int executeStreaming(const char* method, const std::string& pathOrUrl,
                       const S_REQUEST_HEADER_INFO& request, const RequestBody& body,
                       S_RESPONSE_HEADER_INFO& response, const BodySink& sink,
                       ErrorInfo* errorInfo);

  // ---- Answer reading ----
  // Fills `response` from the answer's fields and stores the load-balancer cookies of its
  // Set-Cookie fields. Each ORB header is looked up in the spelling "X-ORB-..." first, then
  // "X-Orb-...", then in any letter case. A cookie that cannot be stored is logged, not
  // returned: the service has answered all the same.
  static int readResponseHeader(const HeaderFields& fields, std::uint32_t statusCode,
                                S_RESPONSE_HEADER_INFO& response, ErrorInfo* errorInfo);
  // Stores the AWSELB and HASH_AWSELB cookies of a Set-Cookie text (at most 4096 bytes
  // read) with their Max-Age lifetimes through CookieData. 0, or the cookie file's code.
  static int storeCookies(std::string_view setCookie, ErrorInfo* errorInfo);

  // ---- Helpers for the request operations ----
  // Records `code` in `errorInfo` (file "Utils/Transmission", the function and line), or
  // logs it when there is none.
  static void reportFailure(int code, const char* function, int line, ErrorInfo* errorInfo);
  // VERSION_ID of an os-release file (quotes removed), "" when absent.
  static std::string readOsVersion(const std::string& osReleasePath = "/etc/os-release");

  // Requests (TransmissionSession.cpp, TransmissionStorage.cpp, TransmissionAutobackup.cpp)
  // Each is one request of the service protocol; the result is 0, 1001 for a missing
  // required text, a transport code, or the request's mapping of the answer's status.
  // (A class-key at a record's first mention declares it at namespace scope.)
  int login(class LoginData& login, const std::string& loginId, const std::string& password);
  // 0 whatever the service answers; only transport failures are returned.
  int logout(const std::string& sessionId);
  // valid: the session is still open. 9997 when the service says it has ended.
  int checkLogin(bool& valid, const std::string& sessionId);
  int getMessage(class NoticeList& list, const std::string& sessionId);
  int getUsage(NoticeList& list, const std::string& sessionId, bool keepUsageReport);
  // A complete URL into binary, or (binary null) into the file at filePath; a failed
  // download leaves no file there.
  int getBinary(class BinaryData* binary, const std::string& filePath, const std::string& url);

  int setUploadFolder(std::string& folderId, const std::string& sessionId,
                      const std::string& modelNumber, const std::string& targetFolder,
                      ErrorInfo* errorInfo);
  int getFileList(class FileList& list, const std::string& sessionId, const std::string& folderId,
                  const std::string& orderBy, const std::string& sortBy, int limit,
                  long long offset, const std::string& kind, const std::string& fromDateTime,
                  const std::string& toDateTime, const std::string& fileTypes);
  int getFileDetail(class FileData& file, const std::string& sessionId, const std::string& fileId);
  int createFolder(std::string& folderId, const std::string& sessionId,
                   const std::string& parentFolderId, const std::string& folderName, char fileType,
                   const class TagList* tags, long atime, long mtime, bool hidden,
                   ErrorInfo* errorInfo);
  // One part of a file; data is sent as it is, never copied into another buffer.
  int upload(std::string& fileId, const std::string& sessionId, const std::string& folderId,
             long long fileOffset, long long fileSize, const std::string& fileName,
             const BinaryData& data, const TagList* tags, ErrorInfo* errorInfo);
  int getTagList(TagList& list, const std::string& sessionId, const std::string& orderBy,
                 const std::string& sortBy);

  int autobackupStart(std::string& autobackupId, const std::string& sessionId,
                      const std::string& clientAutobackupId, const std::string& fromFolder,
                      const std::string& toFolderId, int fileCount, long long fileSize);
  int autobackupUpload(std::string& fileId, const std::string& sessionId,
                       const std::string& autobackupId, const std::string& folderId,
                       long long fileOffset, long long fileSize, const std::string& fileName,
                       const std::string& relativePath, long atime, long mtime, bool hidden,
                       const BinaryData& data, ErrorInfo* errorInfo);
  int autobackupEnd(class HistoryData& history, const std::string& sessionId,
                    const std::string& autobackupId, char errorStatus);
  int autobackupDownload(BinaryData& data, const std::string& sessionId, long long fileOffset,
                         long long partSize, const std::string& fileId,
                         const std::string& targetDate);
  int getAutobackupHistoryList(class HistoryList& list, const std::string& sessionId, int limit,
                               long long offset);
  int getAutobackupHistoryDetailList(class BackupFileList& list, const std::string& sessionId,
                                     const std::string& autobackupId, int limit, long long offset);
  int getRestorePointList(class RestorePointList& list, const std::string& sessionId,
                          const std::string& folderId);
  int getRestoreFileList(BackupFileList& list, const std::string& sessionId,
                         const std::string& folderId, const std::string& targetDate, int limit,
                         long long offset, const std::string& localRestoreFolder);
  // -- end requests --

 private:
  struct Exchange;
  int run(const char* method, const std::string& pathOrUrl, const S_REQUEST_HEADER_INFO& request,
          const RequestBody& body, S_RESPONSE_HEADER_INFO& response, Exchange& exchange,
          ErrorInfo* errorInfo);
  int setUpProxy(void* curl, const std::string& url, bool& viaProxy, ErrorInfo* errorInfo);
  int setUpTls(void* curl, ErrorInfo* errorInfo);

  ConnectSettings* connectSettings_;
  ClientData* clientData_;
  ServiceConfig config_;
  SystemProxy* systemProxy_ = nullptr;
  std::size_t nextAnswerLimit_ = kMaxAnswerBytes;
};
