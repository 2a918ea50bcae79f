#pragma once
// The service on an HTTPS listener. bind() then run() (blocking) on one thread; stop() from
// any other thread ends run() after the requests in flight.

#include <httplib.h>

#include <memory>
#include <string>

#include "server/Service.h"

class HttpsServer {
 public:
  // Throws when the certificate or key cannot be loaded, or the service cannot start.
  HttpsServer(ServiceOptions options, const std::string& certFile, const std::string& keyFile);
  // Port 0 picks a free port. Returns the bound port; throws when the address is taken.
  int bind(const std::string& host, int port);
  void run();
  void stop();
  Service& service() { return *m_service; }

 private:
  std::unique_ptr<httplib::SSLServer> m_server;
  std::unique_ptr<Service> m_service;
  bool m_explicitOrigin = false;
};
