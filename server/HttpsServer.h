#pragma once
// The service on an HTTPS listener. bind() then run() (blocking) on one thread; stop() from
// any other thread ends run() after the requests in flight; waiting connections close at once.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "server/ConnectionPool.h"
#include "server/Service.h"
#include "server/TlsListener.h"

class HttpsServer {
 public:
  // Throws when the certificate or key cannot be loaded, or the service cannot start.
  HttpsServer(ServiceOptions options, const std::string& certFile, const std::string& keyFile);
  ~HttpsServer();
  // Port 0 picks a free port. Returns the bound port; throws when the address is taken.
  int bind(const std::string& host, int port);
  void run();
  void stop();
  Service& service() { return *m_service; }

 private:
  // Takes a connection with bytes to read as far as it can without waiting for more.
  std::optional<ConnectionPool::Clock::time_point> serve(Connection& connection);
  bool handshake(Connection& connection);

  ConnectionLimits m_limits;
  std::unique_ptr<TlsListener> m_listener;
  std::unique_ptr<Service> m_service;
  std::unique_ptr<ConnectionPool> m_pool;
  bool m_explicitOrigin = false;
};
