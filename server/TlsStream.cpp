/*
 * Serves one TLS connection as a cpp-httplib Stream on a non-blocking socket: SSL_read and
 * SSL_write are retried, with poll waiting until a deadline each time the TLS layer asks. Reads
 * pass through a 16 KiB buffer that outlives a single request, and account() counts every byte
 * handed out, first looking for the blank line that ends the headers and then counting body bytes.
 * beginRequest must run before each request to reset those counts and set the header deadline. A
 * failed or timed-out read, or a passed cap, makes every later read return -1. The thread-local
 * pointer lets request code find the stream serving it.
 */
#include "server/TlsStream.h"

#include <openssl/err.h>
#include <poll.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
thread_local TlsStream* t_current = nullptr;
constexpr size_t kBufferSize = 16 * 1024;
// Request line and headers together; cpp-httplib limits each line to 8 KiB.
constexpr size_t kMaxHeaderBytes = 64 * 1024;
// Chunk-size lines of a chunked body, on top of its content.
constexpr size_t kChunkFrameMargin = 64 * 1024;
}  // namespace

// Truncation to milliseconds plus 1 keeps, say, 0.4 ms left from becoming a poll of 0. A poll
// timeout or EINTR loops back, recomputes what is left, and returns false once the deadline has
// passed.
bool waitForSocket(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return false;
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count() + 1, INT_MAX)));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

TlsStream::TlsStream(SSL* ssl, int fd, std::string address, int port,
                     std::chrono::milliseconds stall, size_t maxBody)
    : m_ssl(ssl),
      m_fd(fd),
      m_address(std::move(address)),
      m_port(port),
      m_stall(stall),
      m_maxBody(maxBody),
      m_buffer(kBufferSize) {}

TlsStream* TlsStream::current() { return t_current; }
void TlsStream::setCurrent(TlsStream* stream) { t_current = stream; }

void TlsStream::beginRequest(Clock::time_point headerDeadline) {
  m_headerDeadline = headerDeadline;
  m_inHeader = true;
  m_crlfMatched = 0;
  m_headerBytes = 0;
  m_bodyBytes = 0;
}

bool TlsStream::hasPendingInput() const { return m_begin < m_end || SSL_pending(m_ssl) > 0; }

TlsStream::Clock::time_point TlsStream::readDeadline() const {
  // The headers share one fixed deadline; each body read gets a fresh stall period from now.
  return m_inHeader ? m_headerDeadline : Clock::now() + m_stall;
}

bool TlsStream::account(const char* ptr, size_t n) {
  size_t i = 0;
  for (; m_inHeader && i < n; ++i) {
    static constexpr char kEnd[] = "\r\n\r\n";
    // On a mismatch the match restarts at 1 if the byte is '\r', so "\r\n\r\r\n\r\n" still ends
    // the headers at its last byte.
    m_crlfMatched = ptr[i] == kEnd[m_crlfMatched] ? m_crlfMatched + 1 : (ptr[i] == '\r' ? 1 : 0);
    if (++m_headerBytes > kMaxHeaderBytes) {
      m_broken = true;
      return false;
    }
    if (m_crlfMatched == 4) m_inHeader = false;
  }
  // Bytes after the header terminator within the same read already count as body.
  m_bodyBytes += n - i;
  // The margin allows for the chunk-size lines of a chunked body on top of maxBody.
  if (m_bodyBytes > m_maxBody + kChunkFrameMargin) {
    m_bodyTooLarge = m_refused = true;
    return false;
  }
  return true;
}

ssize_t TlsStream::readTls(char* ptr, size_t size) {
  const int want = static_cast<int>(std::min<size_t>(size, INT_MAX));
  for (;;) {
    ERR_clear_error();
    int n = SSL_read(m_ssl, ptr, want);
    if (n > 0) return n;
    int error = SSL_get_error(m_ssl, n);
    short events = error == SSL_ERROR_WANT_READ    ? POLLIN
                   : error == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                   : 0;
    if (events == 0) {
      // A clean close between requests is no failure; anything else is.
      if (error != SSL_ERROR_ZERO_RETURN) m_broken = true;
      return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    if (!waitForSocket(m_fd, events, readDeadline())) {
      m_broken = true;
      return -1;
    }
  }
}

ssize_t TlsStream::read(char* ptr, size_t size) {
  if (m_broken || m_refused) return -1;
  if (size == 0) return 0;
  ssize_t n = 0;
  if (m_begin < m_end) {
    // Bytes left from an earlier fill are served first, even when they belong to the next request.
    n = static_cast<ssize_t>(std::min(size, m_end - m_begin));
    std::memcpy(ptr, m_buffer.data() + m_begin, static_cast<size_t>(n));
    m_begin += static_cast<size_t>(n);
  } else if (size >= m_buffer.size()) {
    n = readTls(ptr, size);
    if (n <= 0) return n;
  } else {
    // A small read fills the whole buffer and keeps the rest for later reads.
    ssize_t got = readTls(m_buffer.data(), m_buffer.size());
    if (got <= 0) return got;
    m_begin = 0;
    m_end = static_cast<size_t>(got);
    n = static_cast<ssize_t>(std::min(size, m_end));
    std::memcpy(ptr, m_buffer.data(), static_cast<size_t>(n));
    m_begin = static_cast<size_t>(n);
  }
  if (!account(ptr, static_cast<size_t>(n))) return -1;
  return n;
}

ssize_t TlsStream::write(const char* ptr, size_t size) {
  if (m_broken) return -1;
  const int want = static_cast<int>(std::min<size_t>(size, INT_MAX));
  for (;;) {
    ERR_clear_error();
    int n = SSL_write(m_ssl, ptr, want);
    if (n > 0) return n;
    int error = SSL_get_error(m_ssl, n);
    short events = error == SSL_ERROR_WANT_WRITE  ? POLLOUT
                   : error == SSL_ERROR_WANT_READ ? POLLIN
                                                  : 0;
    // Each retry waits up to a fresh stall period; any other TLS error, or a timeout, marks the
    // stream broken.
    if (events == 0 || !waitForSocket(m_fd, events, Clock::now() + m_stall)) {
      m_broken = true;
      return -1;
    }
  }
}

bool TlsStream::is_readable() const {
  // Buffered bytes and bytes pending inside the TLS layer are invisible to poll, so they count as
  // readable without waiting.
  return hasPendingInput() || waitForSocket(m_fd, POLLIN, readDeadline());
}

bool TlsStream::is_writable() const {
  return !m_broken && waitForSocket(m_fd, POLLOUT, Clock::now() + m_stall);
}

void TlsStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  ip = m_address;
  port = m_port;
}

void TlsStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  ip.clear();
  port = 0;
  // If the lookup fails, ip stays empty and port 0.
  if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
  char host[NI_MAXHOST];
  char serv[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, serv, sizeof serv,
                  NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(serv);
  }
}
