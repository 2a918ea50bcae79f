#include "server/HttpsServer.h"

#include <stdexcept>

HttpsServer::HttpsServer(ServiceOptions options, const std::string& certFile,
                         const std::string& keyFile) {
  m_server = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
  if (!m_server->is_valid()) throw std::runtime_error("cannot load certificate " + certFile);
  m_explicitOrigin = !options.publicOrigin.empty();
  m_service = std::make_unique<Service>(std::move(options));
  m_service->install(*m_server);
}

int HttpsServer::bind(const std::string& host, int port) {
  int bound = port == 0 ? m_server->bind_to_any_port(host)
                        : (m_server->bind_to_port(host, port) ? port : -1);
  if (bound <= 0) throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
  if (!m_explicitOrigin)
    m_service->setPublicOrigin("https://" + host + ":" + std::to_string(bound));
  return bound;
}

void HttpsServer::run() { m_server->listen_after_bind(); }

void HttpsServer::stop() { m_server->stop(); }
