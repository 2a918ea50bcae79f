/*
 * Serves connections with one waiter thread and a pool of workers; a connection is always in one
 * place: parked in epoll, queued in m_ready, or held by one worker. admit and workers park a
 * connection with a deadline. The waiter moves readable connections to m_ready and closes those
 * whose deadline passed. Workers pick ready connections within the per-address limit, run the
 * handler, then park again until the time it returns or close. m_mutex guards every map and queue,
 * and m_open counts each address's connections from admit to close.
 */
#include "server/ConnectionPool.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <climits>
#include <cstdio>
#include <stdexcept>

namespace {
// Numeric host and port mean no name lookup. It fails if the peer is already gone.
bool peerOf(int fd, std::string& address, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return false;
  char host[NI_MAXHOST];
  char serv[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, serv, sizeof serv,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return false;
  address = host;
  port = std::atoi(serv);
  return true;
}
}  // namespace

ConnectionPool::ConnectionPool(ConnectionLimits limits, Handler handler)
    : m_limits(limits), m_handler(std::move(handler)) {
  m_epoll = epoll_create1(EPOLL_CLOEXEC);
  m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_epoll < 0 || m_wakeFd < 0) throw std::runtime_error("cannot create the connection poll");
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = m_wakeFd;
  // The wake eventfd is level-triggered without EPOLLONESHOT, so it stays registered across every
  // wake.
  epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wakeFd, &ev);
}

ConnectionPool::~ConnectionPool() {
  stop();
  ::close(m_wakeFd);
  ::close(m_epoll);
}

// Threads start here rather than in the constructor; each worker runs workLoop until stop.
void ConnectionPool::start() {
  m_waiter = std::thread([this] { waitLoop(); });
  for (size_t i = 0; i < m_limits.workers; ++i) m_workers.emplace_back([this] { workLoop(); });
}

bool ConnectionPool::stopping() const {
  std::lock_guard lock(m_mutex);
  return m_stopping;
}

void ConnectionPool::wake() {
  uint64_t one = 1;
  // Adds to the eventfd counter; the waiter drains it in one read however many wakes piled up.
  [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
}

void ConnectionPool::admit(int fd) {
  std::string address;
  int port = 0;
  if (!peerOf(fd, address, port)) {
    ::close(fd);
    return;
  }
  auto connection = std::make_unique<Connection>(fd, address, port);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::lock_guard lock(m_mutex);
  // operator[] creates the address's count at zero, so a refused first connection erases it again.
  size_t& open = m_open[address];
  if (m_stopping || open >= m_limits.connectionsPerAddress) {
    if (open == 0) m_open.erase(address);
    return;  // the connection closes as it goes out of scope
  }
  ++open;
  // The first deadline covers the TLS handshake and the first request's headers.
  connection->deadline = Clock::now() + m_limits.requestHeader;
  auto until = connection->deadline;
  parkLocked(std::move(connection), until);
}

// The caller holds m_mutex. EPOLLONESHOT makes one readiness event enough to move the connection
// out. If this deadline is earlier than the one the waiter sleeps toward, the waiter is woken to
// shorten its timeout.
void ConnectionPool::parkLocked(std::unique_ptr<Connection> connection, Clock::time_point until) {
  const int fd = connection->fd;
  m_deadlines.emplace(until, fd);
  m_parked[fd] = Parked{std::move(connection), until};
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  ev.data.fd = fd;
  epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev);
  if (until < m_waiterWakesAt) wake();
}

// Returns nullptr for an fd that is no longer parked, such as one already taken by an earlier
// event of the same batch.
std::unique_ptr<Connection> ConnectionPool::unparkLocked(int fd) {
  auto it = m_parked.find(fd);
  if (it == m_parked.end()) return nullptr;
  epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
  m_deadlines.erase({it->second.until, fd});
  auto connection = std::move(it->second.connection);
  m_parked.erase(it);
  return connection;
}

// The per-address count drops under the lock, but the Connection is destroyed outside it, so
// shutting down TLS and the socket never holds m_mutex.
void ConnectionPool::close(std::unique_ptr<Connection> connection) {
  if (!connection) return;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_open.find(connection->address);
    if (it != m_open.end() && --it->second == 0) m_open.erase(it);
  }
  connection.reset();
}

void ConnectionPool::waitLoop() {
  std::vector<epoll_event> events(256);
  for (;;) {
    int timeout = -1;
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping) return;
      m_waiterWakesAt = m_deadlines.empty() ? Clock::time_point::max() : m_deadlines.begin()->first;
      if (!m_deadlines.empty()) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_waiterWakesAt - Clock::now());
        // One extra millisecond stops the rounded-down wait from ending just before the deadline.
        // With 2.7 ms left, the cast gives 2 and the timeout is 3.
        timeout = static_cast<int>(std::clamp<int64_t>(left.count() + 1, 0, INT_MAX));
      }
    }
    // epoll_wait returns -1 on EINTR, so the event loop runs no times and only deadlines are
    // checked.
    int n = epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), timeout);
    std::vector<std::unique_ptr<Connection>> expired;
    {
      std::lock_guard lock(m_mutex);
      for (int i = 0; i < n; ++i) {
        int fd = events[static_cast<size_t>(i)].data.fd;
        if (fd == m_wakeFd) {
          uint64_t count = 0;
          [[maybe_unused]] auto r = ::read(m_wakeFd, &count, sizeof count);
          continue;
        }
        if (auto connection = unparkLocked(fd)) {
          m_ready.push_back(std::move(connection));
          m_readyChanged.notify_one();
        }
      }
      const auto now = Clock::now();
      // A connection made ready in this pass is already unparked, so it is not also expired.
      // Expired ones are closed after the lock is released.
      while (!m_deadlines.empty() && m_deadlines.begin()->first <= now)
        expired.push_back(unparkLocked(m_deadlines.begin()->second));
    }
    for (auto& connection : expired) close(std::move(connection));
  }
}

// Scans the queue in order, skipping connections whose address already has workersPerAddress being
// served, so one busy address does not hold up those queued behind it.
bool ConnectionPool::pickLocked(std::unique_ptr<Connection>& out) {
  for (auto it = m_ready.begin(); it != m_ready.end(); ++it) {
    if (m_busy[(*it)->address] >= m_limits.workersPerAddress) continue;
    out = std::move(*it);
    m_ready.erase(it);
    ++m_busy[out->address];
    return true;
  }
  return false;
}

void ConnectionPool::workLoop() {
  for (;;) {
    std::unique_ptr<Connection> connection;
    {
      std::unique_lock lock(m_mutex);
      // Once stopping, the predicate is true without picking, so connection stays null and the
      // worker exits. stop closes whatever is left in m_ready.
      m_readyChanged.wait(lock, [&] { return m_stopping || pickLocked(connection); });
      if (!connection) return;
    }
    std::optional<Clock::time_point> until;
    try {
      // The handler returns when to park the connection until, or nothing to close it. An
      // exception is logged and also closes it.
      until = m_handler(*connection);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tessara-server: connection from %s failed: %s\n",
                   connection->address.c_str(), e.what());
    }
    std::unique_lock lock(m_mutex);
    auto busy = m_busy.find(connection->address);
    if (busy != m_busy.end() && --busy->second == 0) m_busy.erase(busy);
    if (until && !m_stopping) {
      parkLocked(std::move(connection), *until);
    } else {
      lock.unlock();
      close(std::move(connection));
    }
  }
}

// Joins every thread, then closes every parked and ready connection. The destructor calls it too.
void ConnectionPool::stop() {
  {
    std::lock_guard lock(m_mutex);
    // Returns early only after an earlier stop has finished, with the waiter joined and the
    // workers cleared.
    if (m_stopping && !m_waiter.joinable() && m_workers.empty()) return;
    m_stopping = true;
  }
  wake();
  m_readyChanged.notify_all();
  if (m_waiter.joinable()) m_waiter.join();
  for (auto& worker : m_workers) worker.join();
  m_workers.clear();
  std::vector<std::unique_ptr<Connection>> left;
  {
    std::lock_guard lock(m_mutex);
    while (!m_parked.empty()) left.push_back(unparkLocked(m_parked.begin()->first));
    for (auto& connection : m_ready) left.push_back(std::move(connection));
    m_ready.clear();
  }
  for (auto& connection : left) close(std::move(connection));
}
