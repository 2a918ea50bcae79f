#include "support/LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "support/TestCerts.h"

namespace {

// Sizes are compared first, so strings of different length never match. Each char is cast to
// unsigned char because std::tolower on a negative char is undefined.
bool equalsIgnoreCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Listens on 127.0.0.1 at a free port; returns the socket and sets `port`.
int listenLoopback(int& port) {
  // A peer that went away must not end the test program through SIGPIPE.
  static const bool ignored = [] {
    // The static initializer runs once per process, however many peers are created.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)ignored;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname then reads back.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 64) != 0) {
    ::close(fd);
    throw std::runtime_error("bind/listen");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // The port comes back in network byte order, so ntohs converts it.
  port = ntohs(address.sin_port);
  return fd;
}

// Plain or TLS byte stream over one accepted socket.
class Stream {
 public:
  // Only the SSL object is owned and freed here. The descriptor stays with the caller, which
  // closes it after the Stream is gone.
  Stream(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  ~Stream() {
    if (ssl_ != nullptr) SSL_free(ssl_);
  }
  // A positive result is a byte count; zero or negative means closed or failed, and callers treat
  // both as the end.
  long read(char* buffer, std::size_t size) {
    if (ssl_ != nullptr) return SSL_read(ssl_, buffer, static_cast<int>(size));
    return ::recv(fd_, buffer, size, 0);
  }
  // Loops because a write may take only part of the data. MSG_NOSIGNAL keeps a closed plain socket
  // from raising SIGPIPE.
  bool writeAll(const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
      long n = ssl_ != nullptr
                   ? SSL_write(ssl_, data.data() + done, static_cast<int>(data.size() - done))
                   : ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      // Bytes already written stay sent; the caller only learns that the whole string did not go
      // out.
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  SSL* ssl_;
};

const char* reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 407:
      return "Proxy Authentication Required";
    case 409:
      return "Conflict";
    case 500:
      return "Internal Server Error";
    default:
      // Unlisted codes get the generic phrase, e.g. 503 gives "HTTP/1.1 503 Status".
      return "Status";
  }
}

std::string serialize(const CannedResponse& response) {
  // A raw answer replaces everything, including the automatic length and Connection: close.
  if (!response.raw.empty()) return response.raw;
  std::string out =
      "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
  bool hasLength = false;
  for (const auto& [name, value] : response.headers) {
    out += name + ": " + value + "\r\n";
    // The header name is matched in any case, so {"content-length","5"} suppresses the added
    // header even if the body is longer.
    hasLength = hasLength || equalsIgnoreCase(name, "Content-Length");
  }
  if (!hasLength) out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  // Appended after the caller's headers; the close flag also ends the worker's loop after this
  // answer.
  if (response.close) out += "Connection: close\r\n";
  out += "\r\n";
  out += response.body;
  return out;
}

// Reads one request (header and Content-Length body) from `buffer` + stream into `out`.
bool readRequest(Stream& stream, std::string& buffer, RecordedRequest& out) {
  char chunk[65536];
  std::size_t headerEnd;
  // The buffer can already hold a whole later request read with an earlier one, so reading starts
  // only when no header end is present yet.
  while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
    const long n = stream.read(chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  const std::string head = buffer.substr(0, headerEnd);
  std::size_t lineEnd = head.find("\r\n");
  const std::string requestLine = head.substr(0, lineEnd);
  const std::size_t space1 = requestLine.find(' ');
  // Method and target are split at the first two spaces of the request line.
  const std::size_t space2 = requestLine.find(' ', space1 + 1);
  out.method = requestLine.substr(0, space1);
  out.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
  out.headers.clear();
  std::size_t contentLength = 0;
  // Each pass starts two bytes past the previous CRLF; the last line, with no CRLF after it inside
  // head, takes the rest.
  while (lineEnd != std::string::npos && lineEnd < head.size()) {
    const std::size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line =
        head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    const std::size_t colon = line.find(':');
    // Lines without a colon are skipped and not recorded.
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    out.headers.emplace_back(line.substr(0, colon), value);
    // With several Content-Length headers the last one wins; a non-numeric value parses as 0.
    if (equalsIgnoreCase(line.substr(0, colon), "Content-Length")) {
      contentLength = std::strtoull(value.c_str(), nullptr, 10);
    }
  }
  // E.g. a header block ending at offset 40 with Content-Length 5 gives 40 + 4 + 5 = 49 bytes for
  // the whole request.
  const std::size_t total = headerEnd + 4 + contentLength;
  while (buffer.size() < total) {
    const long n = stream.read(chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  out.raw = buffer.substr(0, total);
  out.body = buffer.substr(headerEnd + 4, contentLength);
  // Bytes past this request stay in the buffer for the next call, or for forwarding once a proxy
  // tunnel opens.
  buffer.erase(0, total);
  return true;
}

// Standard base64 with '=' padding; e.g. "ab" is 0x616200, split into 24, 22 and 8, which gives
// "YWI=".
std::string base64(const std::string& text) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  while (i + 2 < text.size()) {
    const unsigned v = (static_cast<unsigned char>(text[i]) << 16) |
                       (static_cast<unsigned char>(text[i + 1]) << 8) |
                       static_cast<unsigned char>(text[i + 2]);
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += digits[(v >> 6) & 63];
    out += digits[v & 63];
    i += 3;
  }
  // One leftover byte gives two digits and "==", two leftover bytes give three digits and "=".
  if (i + 1 == text.size()) {
    const unsigned v = static_cast<unsigned char>(text[i]) << 16;
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == text.size()) {
    const unsigned v = (static_cast<unsigned char>(text[i]) << 16) |
                       (static_cast<unsigned char>(text[i + 1]) << 8);
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += digits[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Called before each close, so stop() does not later shut down a descriptor number the system may
// have reused.
void forgetFd(std::mutex& mutex, std::vector<int>& fds, int fd) {
  std::lock_guard<std::mutex> lock(mutex);
  fds.erase(std::remove(fds.begin(), fds.end(), fd), fds.end());
}

}  // namespace

// Returns the first match in sending order.
std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoreCase(key, name)) return value;
  }
  return {};
}

bool RecordedRequest::hasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& field) { return equalsIgnoreCase(field.first, name); });
}

std::vector<std::string> RecordedRequest::headerNames() const {
  std::vector<std::string> names;
  for (const auto& field : headers) names.push_back(field.first);
  return names;
}

LoopbackPeer::LoopbackPeer() { start(nullptr); }

LoopbackPeer::LoopbackPeer(const TestCerts& certs) { start(&certs); }

void LoopbackPeer::start(const TestCerts* certs) {
  if (certs != nullptr) {
    tls_ = true;
    // The server certificate and key are parsed from in-memory PEM text.
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    BIO* certBio = BIO_new_mem_buf(certs->serverCertPem().data(),
                                   static_cast<int>(certs->serverCertPem().size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    BIO* keyBio = BIO_new_mem_buf(certs->serverKeyPem().data(),
                                  static_cast<int>(certs->serverKeyPem().size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    const bool ok = context != nullptr && cert != nullptr && key != nullptr &&
                    SSL_CTX_use_certificate(context, cert) == 1 &&
                    SSL_CTX_use_PrivateKey(context, key) == 1;
    // Freed right away because the context holds its own references once SSL_CTX_use_* succeeds.
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
    if (!ok) {
      SSL_CTX_free(context);
      throw std::runtime_error("LoopbackPeer: TLS set-up");
    }
    sslContext_ = context;
  }
  // Listening starts only after TLS set-up, so a set-up failure throws before any thread exists.
  listenFd_ = listenLoopback(port_);
  // The thread captures this, which is why copying is deleted.
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackPeer::~LoopbackPeer() {
  stop();
  // Freed only after stop() has joined every worker that might still use the context.
  if (sslContext_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(sslContext_));
}

std::string LoopbackPeer::origin() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void LoopbackPeer::respond(int status, std::vector<std::pair<std::string, std::string>> headers,
                           std::string body) {
  CannedResponse response;
  response.status = status;
  response.headers = std::move(headers);
  response.body = std::move(body);
  respond(std::move(response));
}

void LoopbackPeer::respond(CannedResponse response) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Answers are shared by all connections and consumed in queue order.
  queue_.push_back(std::move(response));
}

void LoopbackPeer::setDefaultResponse(CannedResponse response) {
  std::lock_guard<std::mutex> lock(mutex_);
  default_ = std::move(response);
}

std::vector<RecordedRequest> LoopbackPeer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

CannedResponse LoopbackPeer::nextResponse() {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty queue yields a copy of the default, which stays in place for later requests.
  if (queue_.empty()) return default_;
  CannedResponse next = std::move(queue_.front());
  queue_.erase(queue_.begin());
  return next;
}

void LoopbackPeer::stop() {
  // exchange makes stop idempotent, so the destructor after an explicit stop does nothing more.
  if (stopping_.exchange(true)) return;
  ::shutdown(listenFd_, SHUT_RDWR);
  {
    // Shutting down open sockets wakes workers blocked in recv or SSL_read.
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
  }
  // Wakes workers that are stalling or waiting between dripped bytes.
  stopped_.notify_all();
  // The accept thread is joined first, so workers_ gets no new entries while it is walked.
  if (acceptThread_.joinable()) acceptThread_.join();
  ::close(listenFd_);
  // Joined without holding mutex_, because finishing workers take it in forgetFd.
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void LoopbackPeer::acceptLoop() {
  while (!stopping_.load()) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_.load()) return;
      // Accept failures other than during shutdown are retried.
      continue;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked again under the lock because stop() shuts down open sockets under the same lock; a
    // socket accepted meanwhile is closed here and not left running.
    if (stopping_.load()) {
      ::close(fd);
      return;
    }
    openFds_.push_back(fd);
    // Connections are numbered 0, 1, ... in accept order; the counter also gives
    // connectionCount().
    const int index = connections_.fetch_add(1);
    workers_.emplace_back([this, fd, index] { serve(fd, index); });
  }
}

void LoopbackPeer::serve(int fd, int index) {
  SSL* ssl = nullptr;
  if (tls_) {
    ssl = SSL_new(static_cast<SSL_CTX*>(sslContext_));
    SSL_set_fd(ssl, fd);
    // A failed handshake still counts as a connection but records no request.
    if (SSL_accept(ssl) != 1) {
      SSL_free(ssl);
      ERR_clear_error();
      forgetFd(mutex_, openFds_, fd);
      ::close(fd);
      return;
    }
  }
  {
    // The inner scope destroys the Stream, freeing the SSL session, before the descriptor is
    // closed.
    Stream stream(fd, ssl);
    std::string buffer;
    while (!stopping_.load()) {
      RecordedRequest request;
      if (!readRequest(stream, buffer, request)) break;
      request.connection = index;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the answer is chosen, so dropped and stalled requests still appear in
        // requests().
        requests_.push_back(request);
      }
      const CannedResponse response = nextResponse();
      if (response.drop) break;
      if (response.stall) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers a stop that came before the wait as well as spurious wake-ups.
        stopped_.wait(lock, [this] { return stopping_.load(); });
        break;
      }
      if (response.drip.count() > 0 || !response.endless.empty()) {
        const std::string bytes = serialize(response);
        bool sent = true;
        for (std::size_t i = 0; sent && i < bytes.size(); ++i) {
          // With no drip but an endless tail, the whole answer goes out in one write.
          if (response.drip.count() == 0) {
            sent = stream.writeAll(bytes);
            break;
          }
          sent = stream.writeAll(bytes.substr(i, 1));
          std::unique_lock<std::mutex> lock(mutex_);
          // The wait returns true once stopping is set, which ends the loop; e.g. 100 bytes at 10
          // ms take about one second.
          sent =
              sent && !stopped_.wait_for(lock, response.drip, [this] { return stopping_.load(); });
        }
        // The tail repeats until a write fails, which happens once the client closes, or until
        // stop.
        while (sent && !response.endless.empty() && !stopping_.load() &&
               stream.writeAll(response.endless)) {
        }
        // Both hostile forms always end the connection.
        break;
      }
      // Ends the connection on a failed write or when the answer asked to close.
      if (!stream.writeAll(serialize(response)) || response.close) break;
    }
    // Clears this thread's OpenSSL error queue before the thread ends.
    ERR_clear_error();
  }
  forgetFd(mutex_, openFds_, fd);
  ::close(fd);
}

LoopbackConnectProxy::LoopbackConnectProxy(std::string user, std::string password) {
  // An empty user means no credential is required. E.g. "u" and "p" give "Basic dTpw".
  if (!user.empty()) expectedAuthorization_ = "Basic " + base64(user + ":" + password);
  listenFd_ = listenLoopback(port_);
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackConnectProxy::~LoopbackConnectProxy() {
  stopping_.store(true);
  ::shutdown(listenFd_, SHUT_RDWR);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
  }
  if (acceptThread_.joinable()) acceptThread_.join();
  ::close(listenFd_);
  for (std::thread& worker : workers_) worker.join();
}

std::vector<std::string> LoopbackConnectProxy::connectRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connects_;
}

void LoopbackConnectProxy::acceptLoop() {
  while (!stopping_.load()) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_.load()) return;
      continue;
    }
    // Each accepted socket is registered before its worker starts, so the destructor can shut it
    // down.
    std::lock_guard<std::mutex> lock(mutex_);
    openFds_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void LoopbackConnectProxy::serve(int fd) {
  Stream client(fd, nullptr);
  std::string buffer;
  int upstream = -1;
  while (!stopping_.load()) {
    RecordedRequest request;
    if (!readRequest(client, buffer, request)) break;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Every request is recorded raw, including ones that are rejected.
      connects_.push_back(request.raw);
    }
    if (request.method != "CONNECT") {
      client.writeAll("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      break;
    }
    // The 407 answer keeps the connection open, so the client can retry with credentials on the
    // same socket.
    if (!expectedAuthorization_.empty() &&
        request.header("Proxy-Authorization") != expectedAuthorization_) {
      if (!client.writeAll("HTTP/1.1 407 Proxy Authentication Required\r\n"
                           "Proxy-Authenticate: Basic realm=\"tessara\"\r\n"
                           "Content-Length: 0\r\n\r\n")) {
        break;
      }
      continue;
    }
    const std::size_t colon = request.target.rfind(':');
    const int targetPort = std::atoi(request.target.substr(colon + 1).c_str());
    upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(targetPort));
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      client.writeAll("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      break;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Registered so the destructor can shut the upstream down too.
      openFds_.push_back(upstream);
    }
    // Counted once the upstream connect succeeds, even if the 200 reply then fails.
    tunnels_.fetch_add(1);
    if (!client.writeAll("HTTP/1.1 200 Connection established\r\n\r\n")) break;
    // Bytes the client sent right after the CONNECT header already sit in the buffer and go
    // upstream first.
    if (!buffer.empty()) ::send(upstream, buffer.data(), buffer.size(), MSG_NOSIGNAL);
    pollfd fds[2] = {{fd, POLLIN, 0}, {upstream, POLLIN, 0}};
    char chunk[65536];
    while (!stopping_.load()) {
      // The 200 ms timeout lets the loop check stopping_ again when neither side is sending.
      if (::poll(fds, 2, 200) < 0) break;
      bool done = false;
      for (int i = 0; i < 2 && !done; ++i) {
        // Hang-up and error also trigger recv, so a closed side shows up as 0 or -1.
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const long n = ::recv(fds[i].fd, chunk, sizeof chunk, 0);
        // Either side closing, or a send shorter than what was read, ends the tunnel.
        if (n <= 0 ||
            ::send(fds[1 - i].fd, chunk, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) {
          done = true;
        }
      }
      if (done) break;
    }
    // One tunnel per connection; no further request is read after it.
    break;
  }
  if (upstream >= 0) {
    forgetFd(mutex_, openFds_, upstream);
    ::close(upstream);
  }
  forgetFd(mutex_, openFds_, fd);
  ::close(fd);
}
