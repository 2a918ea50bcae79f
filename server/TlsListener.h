#pragma once
// cpp-httplib's TLS server with its connection handling taken over: every accepted socket is
// handed to `admit`, and requests are read and answered by serveRequest on the caller's
// stream. Routes, limits and the request parser stay cpp-httplib's.

#include <httplib.h>

#include <functional>

class TlsListener : public httplib::SSLServer {
 public:
  TlsListener(const char* certFile, const char* keyFile, std::function<void(int)> admit);
  // One request: reads it from `stream`, routes it and writes the answer. False when the
  // connection cannot go on.
  bool serveRequest(httplib::Stream& stream, bool closeConnection, bool& connectionClosed,
                    SSL* ssl);
  // Runs on each request once its headers are read, before routing.
  void setRequestSetup(std::function<void(httplib::Request&)> setup) { m_setup = std::move(setup); }

 private:
  bool process_and_close_socket(socket_t sock) override;

  std::function<void(int)> m_admit;
  std::function<void(httplib::Request&)> m_setup;
};
