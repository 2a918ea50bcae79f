#pragma once
// Holds the accepted connections. A connection waiting for bytes (its TLS handshake, its first
// request, or the next request of a kept-alive connection) costs no thread: one thread waits
// on all of them with epoll and closes those whose deadline passes. A connection with bytes
// to read goes to a worker; one client address never has more than workersPerAddress of them
// at once, nor more than connectionsPerAddress connections open.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/Connection.h"
#include "server/ConnectionLimits.h"

class ConnectionPool {
 public:
  using Clock = std::chrono::steady_clock;
  // Serves a connection that has bytes to read. Returns when it should wait again (and
  // until when), or nullopt to close it.
  using Handler = std::function<std::optional<Clock::time_point>(Connection&)>;

  ConnectionPool(ConnectionLimits limits, Handler handler);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  void start();
  // Takes an accepted socket (closes it when its address has too many open already).
  void admit(int fd);
  // Closes every waiting connection at once and lets the workers finish their request.
  void stop();
  bool stopping() const;

 private:
  struct Parked {
    std::unique_ptr<Connection> connection;
    Clock::time_point until;
  };
  // REQUIRES: m_mutex held.
  void parkLocked(std::unique_ptr<Connection> connection, Clock::time_point until);
  std::unique_ptr<Connection> unparkLocked(int fd);
  bool pickLocked(std::unique_ptr<Connection>& out);
  void close(std::unique_ptr<Connection> connection);
  void waitLoop();
  void workLoop();
  void wake();

  ConnectionLimits m_limits;
  Handler m_handler;
  int m_epoll = -1;
  int m_wakeFd = -1;
  mutable std::mutex m_mutex;
  std::condition_variable m_readyChanged;
  bool m_stopping = false;
  std::map<int, Parked> m_parked;
  std::set<std::pair<Clock::time_point, int>> m_deadlines;
  Clock::time_point m_waiterWakesAt = Clock::time_point::max();
  std::deque<std::unique_ptr<Connection>> m_ready;
  std::map<std::string, size_t> m_open;
  std::map<std::string, size_t> m_busy;
  std::thread m_waiter;
  std::vector<std::thread> m_workers;
};
