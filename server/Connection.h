#pragma once
// One accepted client connection: its socket, its TLS state and where it stands.

#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "server/TlsStream.h"

struct Connection {
  enum class Stage { kHandshake, kFirstRequest, kNextRequest };

  Connection(int socket, std::string peer, int peerPort)
      : fd(socket), address(std::move(peer)), port(peerPort) {}
  ~Connection() {
    if (ssl) {
      // A close_notify for connections that ended well; never waits.
      if (graceful) SSL_shutdown(ssl.get());
      stream.reset();
      ssl.reset();
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  struct SslFree {
    void operator()(SSL* s) const { SSL_free(s); }
  };

  int fd;
  std::string address;
  int port;
  Stage stage = Stage::kHandshake;
  // Until the end of the first request's headers; later, the end of the idle wait.
  std::chrono::steady_clock::time_point deadline;
  size_t requests = 0;
  bool graceful = false;
  std::unique_ptr<SSL, SslFree> ssl;
  std::unique_ptr<TlsStream> stream;
};
