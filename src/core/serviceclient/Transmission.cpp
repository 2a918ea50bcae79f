/*
 * Sends HTTP requests to the service through libcurl, one transfer at a time per thread, and
 * returns the answer either as a string or in pieces to a sink. execute and executeStreaming fill
 * an Exchange and call run, which builds the URL and header list, resets the thread's reused easy
 * handle, sets proxy and TLS options, then drives the transfer through the thread's multi handle
 * with its own idle, throughput and stop checks. The Exchange callbacks feed the body from
 * RequestBody's pieces, parse status and header lines, and store or forward body bytes, setting
 * abortCode to end the transfer. The service origin and CA file come from the ServiceConfig copied
 * at construction.
 */
#include "serviceclient/Transmission.h"

#include <curl/curl.h>

#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>

#include "foundation/Error.h"
#include "localfiles/SafeSave.h"
#include "platform/SystemProxy.h"
#include "platform/Timeouts.h"
#include "serviceclient/CurlErrorMap.h"
#include "settings/ConnectSettings.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Process-wide: setStopping on any thread reaches the wait loop of every running transfer.
std::atomic<bool> g_stopping{false};

// One transfer handle per thread, inside a multi handle whose connection cache outlives each
// request: the next request to the same origin reuses the open connection.
struct CurlThread {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  // Runs at thread exit because the state is thread_local; run has already removed the easy handle
  // from the multi handle by then.
  ~CurlThread() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }
};

// libcurl's global init runs once per process before any handle exists. Handles are made lazily
// per thread and retried on the next call if one could not be made; null means either is missing.
CurlThread* curlThread() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  thread_local CurlThread state;
  if (state.multi == nullptr) state.multi = curl_multi_init();
  if (state.easy == nullptr) state.easy = curl_easy_init();
  if (state.multi == nullptr || state.easy == nullptr) return nullptr;
  return &state;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Any failure gives an empty string, so an unparsable host reads as "" to the callers.
std::string urlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
  std::string out(text);
  curl_free(text);
  return out;
}

bool isLoopbackHost(const std::string& host) {
  return host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// Certificate bundles are text of a few hundred KiB; a file in their place that is not one
// (a device, a FIFO, something huge) is refused rather than read without end.
bool readWholeFile(const std::string& path, std::string& out) {
  // 16 MiB, far above any real bundle.
  constexpr std::size_t kMaxBundleBytes = 16u * 1024 * 1024;
  return SafeSave::readAll(path, out, kMaxBundleBytes) == Code::kOk;
}

// The system's authorities followed by those of ca_file, for CURLOPT_CAINFO_BLOB (which,
// unlike CURLOPT_CAINFO, can add to the system bundle rather than replace it). Kept per
// thread and rebuilt when ca_file changes.
struct CaBundle {
  std::string caFile;
  // -1 for mtime and size never equals a stat result, so the first request on a thread always
  // builds the blob.
  long long mtime = -1;
  long long size = -1;
  std::string blob;
};

// libcurl's default 16 KiB receive buffer costs one system call per few KiB on a 2 MiB part.
constexpr long kReceiveBufferSize = 512 * 1024;
// The slowest transfer taken as alive, in bytes a second, averaged over each read timeout.
constexpr std::uint64_t kMinBytesPerSecond = 1024;

}  // namespace

// Per-request state shared by the libcurl callbacks through their user pointer; it lives in run's
// caller for the whole transfer.
struct Transmission::Exchange {
  // Request body.
  const RequestBody* body = nullptr;
  // piece and pieceOffset form the read cursor into body->pieces(); onSeek moves it back.
  std::size_t piece = 0;
  std::size_t pieceOffset = 0;
  // Answer.
  std::uint32_t status = 0;
  // Header fields of the current response only: cleared at each status line so interim (1xx)
  // headers are not mixed in.
  HeaderFields fields;
  // Set at the end of the first header block with a status of 200 or more; header lines after that
  // are trailers and are skipped.
  bool headerDone = false;
  S_RESPONSE_HEADER_INFO* response = nullptr;
  ErrorInfo* errorInfo = nullptr;
  std::string* memory = nullptr;
  const BodySink* sink = nullptr;
  // Nonzero means a callback stopped the transfer and already reported it; run returns it ahead of
  // any libcurl result.
  int abortCode = 0;
  std::size_t answerLimit = Transmission::kMaxAnswerBytes;  // for `memory`
  // Counts request, header and body bytes together; the throughput floor in run compares its
  // growth per window.
  std::uint64_t moved = 0;                                  // bytes sent and received
  SteadyClock::time_point lastActivity = SteadyClock::now();

  void tooLarge(const char* function, int line) {
    abortCode = CurlErrorMap::kMalformedAnswer;
    reportFailure(abortCode, function, line, errorInfo);
  }

  // Copies across piece boundaries in one call, e.g. with room 16384 and pieces of 300 and 2097152
  // bytes it copies all 300, then 16084 of the second, leaving piece 1 at offset 16084. Returning
  // 0 once all pieces are used ends the body.
  static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Exchange*>(user);
    self->lastActivity = SteadyClock::now();
    const std::size_t room = size * count;
    const std::uint64_t before = self->moved;
    std::size_t written = 0;
    const auto& pieces = self->body->pieces();
    while (written < room && self->piece < pieces.size()) {
      const std::string_view current = pieces[self->piece];
      const std::size_t n = std::min(room - written, current.size() - self->pieceOffset);
      std::memcpy(buffer + written, current.data() + self->pieceOffset, n);
      written += n;
      self->pieceOffset += n;
      if (self->pieceOffset == current.size()) {
        ++self->piece;
        self->pieceOffset = 0;
      }
    }
    self->moved = before + written;
    return written;
  }

  // libcurl rewinds the body when it must send the request again (a proxy's authentication
  // round, a reused connection that turned out closed).
  static int onSeek(void* user, curl_off_t offset, int origin) {
    auto* self = static_cast<Exchange*>(user);
    // Only absolute seeks are served; anything else tells libcurl the body cannot be rewound.
    if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
    auto left = static_cast<std::uint64_t>(offset);
    const auto& pieces = self->body->pieces();
    self->piece = 0;
    self->pieceOffset = 0;
    // Walks whole pieces off the offset, e.g. offset 500 over pieces of 300 and 2097152 lands in
    // piece 1 at offset 200; an offset equal to the total size lands past the last piece with
    // nothing left, which is a valid end.
    while (self->piece < pieces.size() && left >= pieces[self->piece].size()) {
      left -= pieces[self->piece].size();
      ++self->piece;
    }
    if (self->piece == pieces.size() && left > 0) return CURL_SEEKFUNC_FAIL;
    self->pieceOffset = static_cast<std::size_t>(left);
    return CURL_SEEKFUNC_OK;
  }

  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Exchange*>(user);
    self->lastActivity = SteadyClock::now();
    const std::size_t length = size * count;
    // Counted before the trailer check so trailers still count as activity for the throughput
    // floor.
    self->moved += length;
    std::string_view line(data, length);
    if (self->headerDone) return length;  // trailers
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // The code is the three characters after the first space, e.g. "HTTP/1.1 200 OK" gives 200; no
    // space gives 0.
    if (line.rfind("HTTP/", 0) == 0) {
      self->fields.clear();
      const std::size_t space = line.find(' ');
      self->status = space == std::string_view::npos
                         ? 0
                         : static_cast<std::uint32_t>(
                               std::atoi(std::string(line.substr(space + 1, 3)).c_str()));
      return length;
    }
    // A blank line ends a header block; for 1xx statuses it is passed over and the next block is
    // awaited.
    if (line.empty()) {
      if (self->status >= 200) {
        self->headerDone = true;
        const int rc =
            readResponseHeader(self->fields, self->status, *self->response, self->errorInfo);
        // Returning 0 from the header callback makes libcurl fail the transfer; abortCode carries
        // the real reason to run.
        if (rc != 0) {
          self->abortCode = rc;
          return 0;
        }
        // A declared length above the limit is refused before any body byte arrives.
        if (self->memory != nullptr && self->response->contentLength > self->answerLimit) {
          self->tooLarge("mallocReadResponseData", __LINE__);
          return 0;
        }
        // One allocation for the whole body instead of a string doubling its way up.
        if (self->memory != nullptr && self->response->contentLength > 0) {
          self->memory->reserve(self->response->contentLength);
        }
      }
      return length;
    }
    // Lines without a colon are ignored; names are kept as sent, values lose surrounding spaces
    // and tabs.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return length;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    self->fields.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    return length;
  }

  // Body bytes go to `memory` when set, else to the sink; with neither they are counted and
  // dropped.
  static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Exchange*>(user);
    self->lastActivity = SteadyClock::now();
    const std::size_t length = size * count;
    self->moved += length;
    if (self->memory != nullptr) {
      // Checked before the bytes are kept: an endless answer must not grow memory without end.
      if (length > self->answerLimit - self->memory->size()) {
        self->tooLarge("mallocReadResponseData", __LINE__);
        return 0;
      }
      self->memory->append(data, length);
      return length;
    }
    // A sink that returns false ends the transfer with kStoreBody.
    if (self->sink != nullptr && !(*self->sink)(*self->response, std::string_view(data, length))) {
      self->abortCode = CurlErrorMap::kStoreBody;
      return 0;
    }
    return length;
  }
};

void RequestBody::add(std::string_view bytes) {
  pieces_.push_back(bytes);
  // size_ is the sum of all piece lengths and becomes CURLOPT_POSTFIELDSIZE_LARGE in run.
  size_ += bytes.size();
}

// The body holds the string itself and adds its bytes as the next piece.
void RequestBody::addOwned(std::string bytes) {
  owned_.push_back(std::move(bytes));
  add(owned_.back());
}

// One contiguous copy of all pieces in order, with a single allocation of size_.
std::string RequestBody::joined() const {
  std::string out;
  out.reserve(size_);
  for (std::string_view piece : pieces_) out.append(piece);
  return out;
}

// The configuration is copied here; a later setActive does not reach this instance.
Transmission::Transmission(ConnectSettings* connectSettings, ClientData* clientData)
    : connectSettings_(connectSettings),
      clientData_(clientData),
      config_(ServiceConfig::active()) {}

Transmission::~Transmission() {
  connectSettings_ = nullptr;
  clientData_ = nullptr;
}

// Connections are opened by libcurl inside run and reused from the thread's cache, so these calls
// do nothing and report success.
int Transmission::connect(ErrorInfo* /*errorInfo*/) { return Code::kOk; }

int Transmission::connect(const char* /*host*/, int /*port*/, ErrorInfo* /*errorInfo*/) {
  return Code::kOk;
}

int Transmission::disconnect(ErrorInfo* /*errorInfo*/) { return Code::kOk; }

int Transmission::urlCreateWithString(std::string& url, const std::string& pathOrUrl,
                                      ErrorInfo* errorInfo) const {
  url = !pathOrUrl.empty() && pathOrUrl[0] == '/' ? config_.serviceOrigin + pathOrUrl : pathOrUrl;
  UrlHandle parsed(curl_url());
  bool usable = parsed && curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  if (usable) {
    const std::string scheme = urlPart(parsed.get(), CURLUPART_SCHEME);
    const std::string host = urlPart(parsed.get(), CURLUPART_HOST);
    // Plain http only where nothing leaves the machine (tests, a local service).
    usable = scheme == "https" || (scheme == "http" && isLoopbackHost(host));
  }
  if (!usable) {
    reportFailure(CurlErrorMap::kBuildRequest, "urlCreateWithString", __LINE__, errorInfo);
    return CurlErrorMap::kBuildRequest;
  }
  return Code::kOk;
}

int Transmission::setUpProxy(void* handle, const std::string& url, bool& viaProxy,
                             ErrorInfo* errorInfo) {
  CURL* curl = static_cast<CURL*>(handle);
  viaProxy = false;
  // A null settings pointer is taken as flag '1'.
  const char flag = connectSettings_ != nullptr ? connectSettings_->getProxyFlg() : '1';
  bool ok = true;
  auto set = [&ok](CURLcode rc) { ok = ok && rc == CURLE_OK; };

  std::string proxy;
  std::string user;
  std::string password;
  long port = 0;
  if (flag == ConnectSettings::kManualProxy) {
    proxy = connectSettings_->getProxyAddress();
    // atoi gives 0 for text that is no number, and a port of 0 sets no CURLOPT_PROXYPORT below.
    port = std::atoi(connectSettings_->getProxyPort().c_str());
    user = connectSettings_->getProxyUsername();
    password = connectSettings_->getProxyPassword();
    if (proxy.empty()) {
      reportFailure(CurlErrorMap::kSetting, "createReadStream", __LINE__, errorInfo);
      return CurlErrorMap::kSetting;
    }
  } else if (flag == ConnectSettings::kSystemProxy) {
    // systemProxy_ when set, otherwise the process-wide SystemProxy.
    SystemProxy& system = systemProxy_ != nullptr ? *systemProxy_ : SystemProxy::process();
    std::vector<std::string> proxies;
    int rc = system.proxiesFor(url, proxies);
    if (rc != 0) {
      reportFailure(rc, "createReadStream", __LINE__, errorInfo);
      return rc;
    }
    const std::string& first = proxies.front();
    if (first.rfind("direct://", 0) != 0) {
      UrlHandle parsed(curl_url());
      std::string scheme;
      std::string host;
      if (parsed && curl_url_set(parsed.get(), CURLUPART_URL, first.c_str(),
                                 CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        scheme = urlPart(parsed.get(), CURLUPART_SCHEME);
        host = urlPart(parsed.get(), CURLUPART_HOST);
        user = urlPart(parsed.get(), CURLUPART_USER, CURLU_URLDECODE);
        password = urlPart(parsed.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
        port = std::atol(urlPart(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str());
      }
      // A bare "socks" scheme is taken as socks5.
      if (scheme == "socks") scheme = "socks5";
      const bool known = scheme == "http" || scheme == "https" || scheme == "socks4" ||
                         scheme == "socks4a" || scheme == "socks5" || scheme == "socks5h";
      if (!known || host.empty()) {
        reportFailure(CurlErrorMap::kSystemProxy, "createReadStream", __LINE__, errorInfo);
        return CurlErrorMap::kSystemProxy;
      }
      proxy = scheme + "://" + host;
      // A system proxy URL without a port gets 1080.
      if (port <= 0) port = 1080;
      // A user name with no password in the URL has its password looked up for that host and port.
      if (!user.empty() && password.empty()) {
        rc = system.lookupPassword(host, static_cast<int>(port), user, password);
        if (rc != 0) {
          reportFailure(CurlErrorMap::kProxySecret, "createReadStream", __LINE__, errorInfo);
          return CurlErrorMap::kProxySecret;
        }
      }
    }
  }

  if (proxy.empty()) {
    // An empty proxy also keeps libcurl from taking one from the environment.
    set(curl_easy_setopt(curl, CURLOPT_PROXY, ""));
  } else {
    // Every request is tunnelled with CONNECT, and the proxy's CONNECT answer is kept out of
    // onHeader, so the header callback sees only the service's headers.
    viaProxy = true;
    set(curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str()));
    if (port > 0) set(curl_easy_setopt(curl, CURLOPT_PROXYPORT, port));
    set(curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L));
    set(curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    if (!user.empty()) {
      set(curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, user.c_str()));
      set(curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, password.c_str()));
      set(curl_easy_setopt(curl, CURLOPT_PROXYAUTH,
                           static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST)));
    }
  }
  // Any failed option turns the whole setup into kSetting.
  if (!ok) {
    reportFailure(CurlErrorMap::kSetting, "createReadStream", __LINE__, errorInfo);
    return CurlErrorMap::kSetting;
  }
  return Code::kOk;
}

int Transmission::setUpTls(void* handle, ErrorInfo* errorInfo) {
  CURL* curl = static_cast<CURL*>(handle);
  // TLS 1.2 or newer, with peer and host name checks always on.
  bool ok = curl_easy_setopt(curl, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  if (!ok) {
    reportFailure(CurlErrorMap::kSetting, "createReadStream", __LINE__, errorInfo);
    return CurlErrorMap::kSetting;
  }
  // With no ca_file, libcurl uses its own default authorities.
  if (config_.caFile.empty()) return Code::kOk;

  // One cache per thread, rebuilt when the path, mtime or size changes; a failed stat gives
  // kCaFile on every request until the file is back.
  thread_local CaBundle bundle;
  struct stat info {};
  if (::stat(config_.caFile.c_str(), &info) != 0) {
    reportFailure(CurlErrorMap::kCaFile, "createReadStream", __LINE__, errorInfo);
    return CurlErrorMap::kCaFile;
  }
  if (bundle.caFile != config_.caFile || bundle.mtime != info.st_mtime ||
      bundle.size != info.st_size) {
    std::string extra;
    if (!readWholeFile(config_.caFile, extra)) {
      reportFailure(CurlErrorMap::kCaFile, "createReadStream", __LINE__, errorInfo);
      return CurlErrorMap::kCaFile;
    }
    char* systemPath = nullptr;
    // libcurl's default bundle path; if it is unknown or unreadable, the blob holds the ca_file
    // authorities only.
    curl_easy_getinfo(curl, CURLINFO_CAINFO, &systemPath);
    std::string system;
    if (systemPath == nullptr || !readWholeFile(systemPath, system)) system.clear();
    // The newline keeps the last line of the system bundle apart from the first line of ca_file.
    bundle.blob = system + "\n" + extra;
    bundle.caFile = config_.caFile;
    bundle.mtime = info.st_mtime;
    bundle.size = info.st_size;
  }
  // CURL_BLOB_COPY makes libcurl keep its own copy, so a later rebuild of bundle.blob does not
  // touch this handle.
  curl_blob blob{bundle.blob.data(), bundle.blob.size(), CURL_BLOB_COPY};
  if (curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob) != CURLE_OK) {
    reportFailure(CurlErrorMap::kSetting, "createReadStream", __LINE__, errorInfo);
    return CurlErrorMap::kSetting;
  }
  return Code::kOk;
}

void Transmission::setStopping(bool stopping) { g_stopping.store(stopping); }

bool Transmission::stopping() { return g_stopping.load(); }

int Transmission::execute(const char* method, const std::string& pathOrUrl,
                          const S_REQUEST_HEADER_INFO& request, const RequestBody& body,
                          S_RESPONSE_HEADER_INFO& response, std::string& responseBody,
                          ErrorInfo* errorInfo) {
  responseBody.clear();
  Exchange exchange;
  exchange.memory = &responseBody;
  // nextAnswerLimit_ applies to this request only; std::exchange puts kMaxAnswerBytes back for the
  // next one.
  exchange.answerLimit = std::exchange(nextAnswerLimit_, kMaxAnswerBytes);
  const int rc = run(method, pathOrUrl, request, body, response, exchange, errorInfo);
  // A 407 answer's body is dropped; the caller gets only the status.
  if (rc == Code::kOk && response.statusCode == 407) responseBody.clear();
  return rc;
}

// Body bytes go to `sink` as they arrive; the answer limit only applies in memory mode.
int Transmission::executeStreaming(const char* method, const std::string& pathOrUrl,
                                   const S_REQUEST_HEADER_INFO& request, const RequestBody& body,
                                   S_RESPONSE_HEADER_INFO& response, const BodySink& sink,
                                   ErrorInfo* errorInfo) {
  Exchange exchange;
  exchange.sink = &sink;
  return run(method, pathOrUrl, request, body, response, exchange, errorInfo);
}

int Transmission::run(const char* method, const std::string& pathOrUrl,
                      const S_REQUEST_HEADER_INFO& request, const RequestBody& body,
                      S_RESPONSE_HEADER_INFO& response, Exchange& exchange, ErrorInfo* errorInfo) {
  // Cleared before any check, so every failure leaves an empty response.
  initResponseHeaderInfo(response);
  if (method == nullptr || *method == '\0') {
    reportFailure(Code::kBadArgument, "createReadStream", __LINE__, errorInfo);
    return Code::kBadArgument;
  }
  std::string url;
  int rc = urlCreateWithString(url, pathOrUrl, errorInfo);
  if (rc != Code::kOk) return rc;

  std::vector<std::string> lines;
  rc = sendRequestHeader(lines, request, errorInfo);
  if (rc != Code::kOk) return rc;
  // POST always sends a body; another method sends one only when the body is non-empty, e.g.
  // DELETE with no body is sent with HTTPGET and a custom method name.
  const bool sendsBody = std::strcmp(method, "POST") == 0 || body.size() > 0;
  // libcurl would otherwise add headers of its own that the protocol does not send.
  lines.emplace_back("Accept:");
  lines.emplace_back("Expect:");
  if (sendsBody && request.contentType.empty()) lines.emplace_back("Content-Type:");
  Slist headers;
  for (const std::string& line : lines) {
    // On failure `headers` still owns the old list, which is freed on return. curl_slist_append
    // returns the same head once a list exists, so the pointer is released before reset to keep
    // reset from freeing the list just extended.
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) {
      reportFailure(CurlErrorMap::kBuildRequest, "sendRequestHeader", __LINE__, errorInfo);
      return CurlErrorMap::kBuildRequest;
    }
    (void)headers.release();
    headers.reset(grown);
  }

  CurlThread* thread = curlThread();
  if (thread == nullptr) {
    reportFailure(CurlErrorMap::kNoHandle, "createReadStream", __LINE__, errorInfo);
    return CurlErrorMap::kNoHandle;
  }
  CURL* curl = thread->easy;
  // Clears every option of the previous request while the multi handle keeps its open connections
  // for reuse.
  curl_easy_reset(curl);

  exchange.body = &body;
  exchange.response = &response;
  exchange.errorInfo = errorInfo;
  // The read timeout doubles as the connect timeout and, below, the idle limit.
  const long timeoutMs = static_cast<long>(Timeouts::readTimeout().count());

  bool ok = true;
  auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(curl, CURLOPT_URL, url.c_str()));
  set(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
  set(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L));
  set(curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L));
  set(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs));
  // Only a speed-up: a libcurl that refuses the size (it may, after a failed transfer) keeps
  // its default and the request goes on.
  (void)curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  set(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get()));
  set(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Exchange::onHeader));
  set(curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange));
  set(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Exchange::onWrite));
  set(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange));
  // The body is always streamed through onRead with its size known up front; onSeek lets libcurl
  // resend it.
  if (sendsBody) {
    set(curl_easy_setopt(curl, CURLOPT_POST, 1L));
    set(curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Exchange::onRead));
    set(curl_easy_setopt(curl, CURLOPT_READDATA, &exchange));
    set(curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &Exchange::onSeek));
    set(curl_easy_setopt(curl, CURLOPT_SEEKDATA, &exchange));
    set(curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())));
    if (std::strcmp(method, "POST") != 0)
      set(curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method));
  } else {
    set(curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L));
    if (std::strcmp(method, "GET") != 0) set(curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method));
  }
  if (!ok) {
    reportFailure(CurlErrorMap::kSetting, "createReadStream", __LINE__, errorInfo);
    return CurlErrorMap::kSetting;
  }
  bool viaProxy = false;
  // TLS options are set only after the proxy setup succeeded.
  rc = setUpProxy(curl, url, viaProxy, errorInfo);
  if (rc == Code::kOk) rc = setUpTls(curl, errorInfo);
  if (rc != Code::kOk) return rc;

  if (curl_multi_add_handle(thread->multi, curl) != CURLM_OK) {
    reportFailure(CurlErrorMap::kStart, "createReadStream", __LINE__, errorInfo);
    return CurlErrorMap::kStart;
  }
  // The idle clock starts only now, so building the request does not count as idle time.
  exchange.lastActivity = SteadyClock::now();
  // Begun after the stop: a short grace; begun before it: ended as soon as it comes.
  const bool begunStopping = stopping();
  // When the stop flag was already set at start, the transfer gets kStopGrace; otherwise it has no
  // deadline but breaks as soon as the flag turns on.
  const SteadyClock::time_point stopDeadline =
      begunStopping ? exchange.lastActivity + kStopGrace : SteadyClock::time_point::max();
  bool stopped = false;
  // A peer that sends a byte now and then is alive to the idle rule but never ends: each
  // whole read timeout must move a floor of bytes.
  SteadyClock::time_point windowStart = exchange.lastActivity;
  // Moved-byte count at the window start. If the read timeout were 30 s, the floor is 1024 * 30000
  // / 1000 = 30720 bytes per 30 s window.
  std::uint64_t movedAtWindowStart = 0;
  bool timedOut = false;
  bool multiFailed = false;
  int running = 1;
  while (true) {
    if (curl_multi_perform(thread->multi, &running) != CURLM_OK) {
      multiFailed = true;
      break;
    }
    if (running == 0) break;
    if ((!begunStopping && stopping()) || SteadyClock::now() >= stopDeadline) {
      stopped = true;
      break;
    }
    const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() -
                                                                            exchange.lastActivity);
    const auto limit = Timeouts::readTimeout();
    if (idle >= limit) {
      timedOut = true;
      break;
    }
    const auto now = SteadyClock::now();
    if (now - windowStart >= limit) {
      const std::uint64_t floor = std::max<std::uint64_t>(
          1, kMinBytesPerSecond * static_cast<std::uint64_t>(limit.count()) / 1000);
      if (exchange.moved - movedAtWindowStart < floor) {
        timedOut = true;
        break;
      }
      windowStart = now;
      movedAtWindowStart = exchange.moved;
    }
    // Waits at most one second, and never past the idle limit, so the stop flag and both timeouts
    // are checked at least once a second.
    const auto wait = std::min<long long>((limit - idle).count(), 1000);
    if (curl_multi_poll(thread->multi, nullptr, 0, static_cast<int>(wait), nullptr) != CURLM_OK) {
      multiFailed = true;
      break;
    }
  }
  CURLcode result = CURLE_OK;
  int messages = 0;
  // Drains every message; only this handle's completion sets `result`.
  while (CURLMsg* message = curl_multi_info_read(thread->multi, &messages)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == curl) result = message->data.result;
  }
  long connectCode = 0;
  // Read before the handle leaves the multi handle; it is the proxy's answer to CONNECT, 0 when no
  // proxy answered.
  curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  curl_multi_remove_handle(thread->multi, curl);

  // The failure is reported as a read-phase error once the final headers have arrived, else as a
  // request-phase error.
  const char* phase = exchange.headerDone ? "mallocReadResponseData" : "createReadStream";
  // Callback aborts go first: they were already reported where they happened.
  if (exchange.abortCode != 0) return exchange.abortCode;  // reported where it happened
  if (timedOut || multiFailed || stopped) {
    rc = timedOut ? CurlErrorMap::kTimeout : stopped ? CurlErrorMap::kOther : CurlErrorMap::kStart;
    reportFailure(rc, phase, __LINE__, errorInfo);
    return rc;
  }
  if (result != CURLE_OK) {
    // A proxy that refused CONNECT with 407 returns as a normal 407 response with kOk, so the
    // request's status table maps it.
    if (viaProxy && connectCode == 407) {
      // The proxy's refusal reads like any 407 answer; the request maps it.
      initResponseHeaderInfo(response);
      response.statusCode = 407;
      return Code::kOk;
    }
    rc = CurlErrorMap::fromCurl(result, viaProxy, connectCode);
    reportFailure(rc, phase, __LINE__, errorInfo);
    return rc;
  }
  // A transfer that ended without any final header block, e.g. only 1xx answers, gives kNoAnswer.
  if (!exchange.headerDone) {
    reportFailure(CurlErrorMap::kNoAnswer, "readResponseHeader", __LINE__, errorInfo);
    return CurlErrorMap::kNoAnswer;
  }
  return Code::kOk;
}
