#pragma once
// One TLS connection as cpp-httplib's Stream: non-blocking reads and writes that wait with
// deadlines instead of a blocking socket, a cap on header and body bytes, and a small read
// buffer kept across the requests of the connection.
// Thread use: one worker at a time; current() is the stream of the calling worker's request.

#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <string>
#include <vector>

class TlsStream : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  TlsStream(SSL* ssl, int fd, std::string address, int port, std::chrono::milliseconds stall,
            size_t maxBody);

  // Starts a request: its headers must be complete by headerDeadline.
  void beginRequest(Clock::time_point headerDeadline);
  // True when the connection cannot carry another request: a read or write failed or timed
  // out, or the body was refused.
  bool broken() const { return m_broken || m_refused; }
  bool bodyTooLarge() const { return m_bodyTooLarge; }
  // The request's body will not be read: the connection closes after the answer.
  void refuseBody() { m_refused = true; }
  bool refused() const { return m_refused; }
  // Bytes of a next request already received (buffered here or in the TLS layer).
  bool hasPendingInput() const;

  static TlsStream* current();
  static void setCurrent(TlsStream* stream);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return m_fd; }

 private:
  // SSL_read into ptr; waits for the socket as the TLS layer asks, until the deadline.
  ssize_t readTls(char* ptr, size_t size);
  // Counts bytes handed to the request; false when they pass the header or body cap.
  bool account(const char* ptr, size_t n);
  Clock::time_point readDeadline() const;

  SSL* m_ssl;
  int m_fd;
  std::string m_address;
  int m_port;
  std::chrono::milliseconds m_stall;
  size_t m_maxBody;
  std::vector<char> m_buffer;
  size_t m_begin = 0;
  size_t m_end = 0;
  Clock::time_point m_headerDeadline;
  bool m_inHeader = true;
  int m_crlfMatched = 0;  // of "\r\n\r\n"
  size_t m_headerBytes = 0;
  size_t m_bodyBytes = 0;
  bool m_broken = false;
  bool m_bodyTooLarge = false;
  bool m_refused = false;
};

// Waits until fd is ready for `events` (POLLIN / POLLOUT) or the deadline passes.
bool waitForSocket(int fd, short events, std::chrono::steady_clock::time_point deadline);
