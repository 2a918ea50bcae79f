#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TestCerts;

// One request as the peer received it.
struct RecordedRequest {
  std::string raw;     // the exact bytes: request line, header lines, blank line, body
  std::string method;  // "GET", "POST", ...
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
  std::string body;
  int connection = 0;  // which accepted connection (0, 1, ...) carried it

  // The value of the first header of that name (any letter case); "" when absent.
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const;
  std::vector<std::string> headerNames() const;
};

// What the peer answers to one request.
struct CannedResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
  std::string body;
  // Content-Length is added unless `headers` holds one.
  bool close = false;  // close the connection after the answer
  bool drop = false;   // close the connection without answering
  bool stall = false;  // never answer (until the peer stops)
  std::string raw;     // when not empty, sent instead of everything above
  // Hostile answers: the bytes go out one at a time, this far apart (0: all at once) ...
  std::chrono::milliseconds drip{0};
  // ... and after them `endless` is sent again and again until the client closes.
  std::string endless;
};

// An HTTP/1.1 peer on 127.0.0.1 for tests: records the exact bytes of every request, answers
// canned responses in the order queued (then the default answer, 200 with an empty body),
// keeps connections alive and counts them. With TestCerts it speaks TLS with their server
// certificate. Starts listening in the constructor; stops and joins in the destructor.
//
//   LoopbackPeer peer;
//   peer.respond(200, {{"X-ORB-Session-id", "abc"}}, "<xml/>");
//   ... request to peer.origin() + "/service/orb/login" ...
//   peer.requests()[0].raw
class LoopbackPeer {
 public:
  LoopbackPeer();
  explicit LoopbackPeer(const TestCerts& certs);
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
  std::string origin() const;

  void respond(int status, std::vector<std::pair<std::string, std::string>> headers = {},
               std::string body = {});
  void respond(CannedResponse response);
  void setDefaultResponse(CannedResponse response);

  std::vector<RecordedRequest> requests() const;
  int connectionCount() const { return connections_.load(); }

  // Closes the listening socket and every connection; later requests are refused.
  void stop();

 private:
  struct Connection;
  void start(const TestCerts* certs);
  void acceptLoop();
  void serve(int fd, int index);
  CannedResponse nextResponse();

  int listenFd_ = -1;
  int port_ = 0;
  bool tls_ = false;
  void* sslContext_ = nullptr;  // SSL_CTX*
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  std::vector<CannedResponse> queue_;
  CannedResponse default_;
  std::vector<RecordedRequest> requests_;
  std::vector<int> openFds_;
  std::vector<std::thread> workers_;
  std::thread acceptThread_;
};

// An HTTP proxy that opens CONNECT tunnels, for proxy tests. With a user and password it
// answers 407 (Basic) until a request carries the right Proxy-Authorization.
class LoopbackConnectProxy {
 public:
  LoopbackConnectProxy(std::string user = {}, std::string password = {});
  ~LoopbackConnectProxy();
  LoopbackConnectProxy(const LoopbackConnectProxy&) = delete;
  LoopbackConnectProxy& operator=(const LoopbackConnectProxy&) = delete;

  int port() const { return port_; }
  // The CONNECT requests received, raw, in order.
  std::vector<std::string> connectRequests() const;
  int tunnelCount() const { return tunnels_.load(); }

 private:
  void acceptLoop();
  void serve(int fd);

  std::string expectedAuthorization_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> tunnels_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> connects_;
  std::vector<int> openFds_;
  std::vector<std::thread> workers_;
  std::thread acceptThread_;
};
