/*
 * Serves the service over TLS connections that a pool hands out one at a time. The listener
 * accepts sockets and gives them to the pool, and the pool calls serve() whenever a connection has
 * bytes to read. serve() first finishes the TLS handshake, then answers requests on the
 * connection's stream until it must close or wait. It returns a time to wait until for more input,
 * or no value to close. Around each request the stream is made current, so that the size-limit
 * handlers, which see only the request, can mark the body as refused or too large.
 */
#include "server/HttpsServer.h"

#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>

#include <stdexcept>

#include "server/ServiceErrors.h"

using Clock = ConnectionPool::Clock;

namespace {
// After refusing a body: says goodbye, then reads and drops what the client still sends for
// a moment, so that closing does not reset the connection before the client reads the answer.
void closeAfterRefusal(Connection& connection, size_t maxBytes) {
  SSL_shutdown(connection.ssl.get());
  connection.graceful = false;
  ::shutdown(connection.fd, SHUT_WR);
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  char sink[16384];
  size_t dropped = 0;
  // Stops once maxBytes are dropped, after two seconds, at end of stream or on a hard error;
  // EAGAIN and EINTR just try again.
  while (dropped < maxBytes && waitForSocket(connection.fd, POLLIN, deadline)) {
    ssize_t n = ::recv(connection.fd, sink, sizeof sink, 0);
    if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) break;
    if (n > 0) dropped += static_cast<size_t>(n);
  }
}
}  // namespace

HttpsServer::HttpsServer(ServiceOptions options, const std::string& certFile,
                         const std::string& keyFile)
    : m_limits(options.limits) {
  // The pool calls back into serve() for each ready connection, and each socket the listener
  // accepts goes straight into the pool.
  m_pool = std::make_unique<ConnectionPool>(
      m_limits, [this](Connection& connection) { return serve(connection); });
  m_listener = std::make_unique<TlsListener>(certFile.c_str(), keyFile.c_str(),
                                             [this](int fd) { m_pool->admit(fd); });
  if (!m_listener->is_valid()) throw std::runtime_error("cannot load certificate " + certFile);
  // Read before the options are moved into the service on the next line.
  m_explicitOrigin = !options.publicOrigin.empty();
  m_service = std::make_unique<Service>(std::move(options));
  m_service->install(*m_listener);
  m_listener->setRequestSetup(&Service::divertUploadForm);
  // An announced body past the limit is refused before any of it is read, and the
  // connection closes after the answer instead of reading what is left.
  const size_t maxBody = m_limits.maxBody;
  m_listener->set_pre_routing_handler(
      [maxBody](const httplib::Request& req, httplib::Response& res) {
        auto length = req.get_header_value("Content-Length");
        // An absent, non-numeric or over-20-digit length is left to the normal parsing; only a
        // well-formed length above the limit is refused. With maxBody 1000000, a length of 1000001
        // gets 413.
        if (length.empty() || length.size() > 20 ||
            length.find_first_not_of("0123456789") != std::string::npos ||
            std::stoull(length) <= maxBody)
          return httplib::Server::HandlerResponse::Unhandled;
        // Marks the stream, so that serve() sees refused() and drains before closing.
        if (auto* stream = TlsStream::current()) stream->refuseBody();
        answer::error(res, 413, 413, "request too large");
        res.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
      });
  m_listener->set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    // A chunked or unannounced body stopped at the limit answers as a too-large one.
    if (auto* stream = TlsStream::current(); stream && stream->bodyTooLarge()) {
      res.status = 413;
      res.body.clear();
      res.set_header("Connection", "close");
    }
    Service::errorAnswer(req, res);
  });
}

HttpsServer::~HttpsServer() { m_pool->stop(); }

int HttpsServer::bind(const std::string& host, int port) {
  // bind_to_port reports only success, so the requested port is returned, or -1 when binding
  // fails.
  int bound = port == 0 ? m_listener->bind_to_any_port(host)
                        : (m_listener->bind_to_port(host, port) ? port : -1);
  if (bound <= 0) throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
  if (!m_explicitOrigin)
    m_service->setPublicOrigin("https://" + host + ":" + std::to_string(bound));
  return bound;
}

void HttpsServer::run() {
  // The pool runs while listen blocks and is stopped once stop() ends listening.
  m_pool->start();
  m_listener->listen_after_bind();
  m_pool->stop();
}

void HttpsServer::stop() { m_listener->stop(); }

bool HttpsServer::handshake(Connection& connection) {
  // The SSL object is made on the first call only, so a handshake left waiting for input resumes
  // on the next call.
  if (!connection.ssl) {
    connection.ssl.reset(SSL_new(m_listener->ssl_context()));
    if (!connection.ssl || SSL_set_fd(connection.ssl.get(), connection.fd) != 1) return false;
    SSL_set_accept_state(connection.ssl.get());
  }
  for (;;) {
    // Clears older errors so SSL_get_error describes this SSL_accept alone.
    ERR_clear_error();
    int r = SSL_accept(connection.ssl.get());
    if (r == 1) return true;
    int error = SSL_get_error(connection.ssl.get(), r);
    if (error == SSL_ERROR_WANT_READ) return false;  // waits again, without a worker
    if (error != SSL_ERROR_WANT_WRITE ||
        !waitForSocket(connection.fd, POLLOUT, connection.deadline)) {
      // The minimum time point tells serve() to close instead of waiting.
      connection.deadline = Clock::time_point::min();
      return false;
    }
  }
}

std::optional<Clock::time_point> HttpsServer::serve(Connection& connection) {
  if (connection.stage == Connection::Stage::kHandshake) {
    if (!handshake(connection)) {
      if (connection.deadline == Clock::time_point::min()) return std::nullopt;
      return connection.deadline;
    }
    connection.stage = Connection::Stage::kFirstRequest;
    connection.stream =
        std::make_unique<TlsStream>(connection.ssl.get(), connection.fd, connection.address,
                                    connection.port, m_limits.stall, m_limits.maxBody);
    pollfd p{connection.fd, POLLIN, 0};
    // With no TLS bytes buffered and none on the socket, the first request is waited for until the
    // handshake's deadline.
    if (!connection.stream->hasPendingInput() && ::poll(&p, 1, 0) <= 0) return connection.deadline;
  }
  TlsStream& stream = *connection.stream;
  for (;;) {
    // The first request shares the handshake's deadline; each later one gets requestHeader from
    // now.
    stream.beginRequest(connection.stage == Connection::Stage::kFirstRequest
                            ? connection.deadline
                            : Clock::now() + m_limits.requestHeader);
    connection.stage = Connection::Stage::kNextRequest;
    // With keepAliveMaxRequests 100, the hundredth request is the last and the connection closes
    // after it.
    const bool last = ++connection.requests >= m_limits.keepAliveMaxRequests;
    bool closed = false;
    TlsStream::setCurrent(&stream);
    bool ok = m_listener->serveRequest(stream, last, closed, connection.ssl.get());
    TlsStream::setCurrent(nullptr);
    connection.graceful = ok && !stream.broken();
    if (stream.refused()) {
      closeAfterRefusal(connection, 2 * m_limits.maxBody);
      return std::nullopt;
    }
    if (!connection.graceful || closed || last || m_pool->stopping()) return std::nullopt;
    pollfd p{connection.fd, POLLIN, 0};
    // Bytes already waiting start the next request at once; otherwise the connection idles for
    // keepAlive.
    if (!stream.hasPendingInput() && ::poll(&p, 1, 0) <= 0)
      return Clock::now() + m_limits.keepAlive;
  }
}
