#include "server/TlsListener.h"

namespace {
// The accept loop hands each socket to the pool at once, so it needs no threads of its own.
class InlineTasks : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};
}  // namespace

TlsListener::TlsListener(const char* certFile, const char* keyFile, std::function<void(int)> admit)
    : httplib::SSLServer(certFile, keyFile), m_admit(std::move(admit)) {
  new_task_queue = [] { return std::make_unique<InlineTasks>().release(); };
}

bool TlsListener::serveRequest(httplib::Stream& stream, bool closeConnection,
                               bool& connectionClosed, SSL* ssl) {
  return process_request(stream, closeConnection, connectionClosed,
                         [this, ssl](httplib::Request& req) {
                           req.ssl = ssl;
                           if (m_setup) m_setup(req);
                         });
}

bool TlsListener::process_and_close_socket(socket_t sock) {
  m_admit(sock);
  return true;
}
