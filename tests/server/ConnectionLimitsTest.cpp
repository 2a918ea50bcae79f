// Clients that hold connections without finishing their requests: silent sockets, trickled
// requests, endless and oversized bodies. Deadlines are shortened or lengthened per test; the
// tests' own waits are generous and only bound a hang.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>

#include "ServerFixture.h"

namespace {
using namespace std::chrono_literals;

// A TCP connection from a chosen loopback address, with TLS when asked.
class RawClient {
 public:
  // Binding to a chosen loopback address before connecting lets each test appear to the server as
  // a separate client address. connected() is false if either the bind or the connect fails.
  RawClient(int port, const char* from) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    m_connected = ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                  ::connect(m_fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
  }
  ~RawClient() {
    if (m_ssl) SSL_free(m_ssl);
    if (m_ctx) SSL_CTX_free(m_ctx);
    ::close(m_fd);
  }
  bool connected() const { return m_connected; }
  // send and readAll use m_ssl, so this must succeed before they are called. Only the handshake
  // result is returned.
  bool startTls() {
    m_ctx = SSL_CTX_new(TLS_client_method());
    m_ssl = SSL_new(m_ctx);
    SSL_set_fd(m_ssl, m_fd);
    return SSL_connect(m_ssl) == 1;
  }
  // A short write also counts as failure. Writes fail once the server has closed the connection.
  bool send(const std::string& bytes) {
    return SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size())) ==
           static_cast<int>(bytes.size());
  }
  // Everything until the server closes (or 30 s pass).
  std::string readAll() {
    std::string out;
    char buffer[4096];
    // The loop stops at a close, at an error, or after 30 s without data.
    while (waitReadable()) {
      int n = SSL_read(m_ssl, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
  // True when the server closes the plain connection (within 30 s).
  bool closedByServer() {
    char byte;
    // A read of zero or less means the connection was closed or failed. If a byte arrives instead,
    // the result is false. This uses the plain socket, without TLS.
    return waitReadable() && ::recv(m_fd, &byte, 1, 0) <= 0;
  }

 private:
  bool waitReadable() {
    // Bytes already decrypted inside the SSL object are not visible to poll, so they are checked
    // first.
    if (m_ssl && SSL_pending(m_ssl) > 0) return true;
    pollfd p{m_fd, POLLIN, 0};
    return ::poll(&p, 1, 30000) > 0;
  }
  int m_fd = -1;
  bool m_connected = false;
  SSL_CTX* m_ctx = nullptr;
  SSL* m_ssl = nullptr;
};

class ConnectionLimitsTest : public ServerFixture {
 protected:
  // There are four workers with at most two per address, and 150 connections per address. The
  // stall deadline is long, and the header deadline comes from m_header, so a subclass can change
  // m_header before this runs.
  void configure(ServiceOptions& options) override {
    options.limits.workers = 4;
    options.limits.workersPerAddress = 2;
    options.limits.connectionsPerAddress = 150;
    options.limits.requestHeader = m_header;
    options.limits.stall = 120s;
    // The test's own connection stays open however slowly the test runs, and stopping must
    // not wait for it.
    options.limits.keepAlive = 120s;
  }
  void SetUp() override {
    ServerFixture::SetUp();
    addUser("alice");
    m_session = login("alice");
    // Bounds how long a hung check can wait.
    m_client->set_read_timeout(30, 0);
  }
  bool sessionCheckAnswers() { return get("/service/orb/login", m_session).status == 200; }

  std::chrono::milliseconds m_header = 120s;
  std::string m_session;
};

TEST_F(ConnectionLimitsTest, SilentConnectionsHoldNoWorker) {
  std::vector<std::unique_ptr<RawClient>> silent;
  // There are 100 plain connections from one address that never send anything, against only four
  // workers. If they held workers, the session check would have none left.
  for (int i = 0; i < 100; ++i) {
    silent.push_back(std::make_unique<RawClient>(m_port, "127.0.0.2"));
    ASSERT_TRUE(silent.back()->connected());
  }
  m_client.reset();  // a fresh connection, made after the silent ones
  m_client = std::make_unique<httplib::SSLClient>("127.0.0.1", m_port);
  m_client->set_ca_cert_path(m_caFile.c_str());
  m_client->set_read_timeout(30, 0);
  EXPECT_TRUE(sessionCheckAnswers());
}

TEST_F(ConnectionLimitsTest, TrickledRequestsOfOneAddressLeaveWorkersForOthers) {
  std::vector<std::unique_ptr<RawClient>> slow;
  // There are six TLS connections from one address against a limit of two workers per address.
  // Each promises 100 body bytes but sends only 9.
  for (int i = 0; i < 6; ++i) {
    slow.push_back(std::make_unique<RawClient>(m_port, "127.0.0.3"));
    ASSERT_TRUE(slow.back()->startTls());
  }
  // The headers promise a body that never comes: each would hold a worker while it waits.
  for (auto& client : slow)
    ASSERT_TRUE(client->send(
        "POST /service/orb/login HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nlogin_id="));
  EXPECT_TRUE(sessionCheckAnswers());
}

TEST_F(ConnectionLimitsTest, ConnectionsPastTheLimitOfAnAddressAreClosed) {
  std::vector<std::unique_ptr<RawClient>> open;
  // These 150 connections fill the per-address limit. The 151st still completes its TCP connect,
  // but the server then closes it.
  for (int i = 0; i < 150; ++i) open.push_back(std::make_unique<RawClient>(m_port, "127.0.0.4"));
  RawClient extra(m_port, "127.0.0.4");
  ASSERT_TRUE(extra.connected());
  EXPECT_TRUE(extra.closedByServer());
  EXPECT_TRUE(sessionCheckAnswers());
}

TEST_F(ConnectionLimitsTest, StoppingClosesIdleConnectionsAtOnce) {
  ASSERT_TRUE(sessionCheckAnswers());  // m_client now holds an idle kept-alive connection
  RawClient silent(m_port, "127.0.0.2");
  // Stopping runs on another thread, so the test can bound it at 60 s. The idle connection is kept
  // alive for 120 s, so a stop that waited for it would miss that bound.
  auto stopped = std::async(std::launch::async, [this] {
    m_server->stop();
    m_thread.join();
  });
  EXPECT_EQ(stopped.wait_for(60s), std::future_status::ready);
}

class ShortDeadlineTest : public ConnectionLimitsTest {
 protected:
  void configure(ServiceOptions& options) override {
    // m_header must be set before the base configure copies it into the limits.
    m_header = 300ms;
    ConnectionLimitsTest::configure(options);
  }
};

// Three stages of an unfinished request from one address: no TLS at all, a handshake only, and
// half the headers. Each is closed at the 300 ms deadline with no answer bytes.
TEST_F(ShortDeadlineTest, ConnectionsWithoutARequestAreClosedAtTheHeaderDeadline) {
  RawClient silent(m_port, "127.0.0.2");
  EXPECT_TRUE(silent.closedByServer());
  RawClient handshakeOnly(m_port, "127.0.0.2");
  ASSERT_TRUE(handshakeOnly.startTls());
  EXPECT_EQ(handshakeOnly.readAll(), "");
  RawClient halfHeaders(m_port, "127.0.0.2");
  ASSERT_TRUE(halfHeaders.startTls());
  ASSERT_TRUE(halfHeaders.send("GET /service/orb/login HTTP/1.1\r\nHost: x\r\n"));
  EXPECT_EQ(halfHeaders.readAll(), "");
}

struct BodyCase {
  const char* what;
  std::string headers;
  size_t bodyBytes;  // sent after the headers, in chunks of 64 KiB
  bool chunked;
};

TEST_F(ConnectionLimitsTest, OversizedBodiesAre413) {
  // The limit is one byte below the second case's length, 2162688 bytes. The chunked case sends 4
  // << 20 bytes, which is 64 chunks of 64 KiB.
  const BodyCase cases[] = {
      {"announced 10^15 bytes", "Content-Length: 1000000000000000\r\n", 0, false},
      {"announced one byte past the limit", "Content-Length: 2162689\r\n", 0, false},
      {"chunked past the limit", "Transfer-Encoding: chunked\r\n", 4 << 20, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient client(m_port, "127.0.0.5");
    ASSERT_TRUE(client.startTls());
    ASSERT_TRUE(client.send("POST /service/orb/login HTTP/1.1\r\nHost: x\r\n" + c.headers +
                            "Content-Type: application/x-www-form-urlencoded\r\n\r\n"));
    const std::string chunk(64 * 1024, 'x');
    char size[32];
    // This is the chunked size line in hex: 65536 gives "10000\r\n".
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    // For the Content-Length cases, bodyBytes is 0 and nothing is sent. Sending stops at the first
    // failed write, after the server has answered and closed.
    for (size_t sent = 0; sent < c.bodyBytes; sent += chunk.size())
      if (!client.send(c.chunked ? size + chunk + "\r\n" : chunk)) break;
    std::string answer = client.readAll();
    // The answer must start with the 413 status line and also carry the error-code header.
    EXPECT_EQ(answer.rfind("HTTP/1.1 413 ", 0), 0u) << answer.substr(0, 200);
    EXPECT_NE(answer.find("X-ORB-Error-Code: 413"), std::string::npos);
  }
  EXPECT_TRUE(sessionCheckAnswers());
}
}  // namespace
