// A TCP relay that delays each direction by a fixed one-way time, so that a loopback service
// behaves like one a round trip away. A new connection costs one extra round trip before
// anything flows (the TCP handshake of a real link). Bytes keep their order and are never
// dropped; each direction holds at most kMaxQueued bytes in flight before it stops reading.
//
// Usage: delay_relay TARGET_PORT ONE_WAY_MS
// Prints "relay on 127.0.0.1:PORT" once listening on a free loopback port; runs until killed.
// On SIGUSR1 it prints "waits W connections C": W counts the round trips a peer had to wait for
// since start, one per new connection and one each time the client speaks again after the
// service answered (a request, or a TLS handshake's next flight), summed over connections.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kChunk = 256 * 1024;
constexpr size_t kMaxQueued = 64u * 1024 * 1024;

struct Chunk {
  Clock::time_point due;
  std::string bytes;
  size_t sent = 0;
};

// One direction: bytes read from `from`, written to `to` once due.
struct Direction {
  int from = -1;
  int to = -1;
  std::deque<Chunk> queue;
  size_t queued = 0;
  bool eof = false;       // `from` has ended
  bool shutDown = false;  // `to` has been told
  bool blocked = false;   // `to` is full: wait for its EPOLLOUT instead of a timer
};

struct Pair {
  int client = -1;
  int upstream = -1;
  Clock::time_point opensAt;  // the handshake's extra round trip
  bool open = false;
  Direction up, down;
  bool dead = false;
  bool clientTurn = true;  // the next bytes from the client start a new round trip
};

int g_epoll = -1;
std::chrono::microseconds g_delay{0};
int g_targetPort = 0;
volatile sig_atomic_t g_report = 0;
unsigned long g_waits = 0;
unsigned long g_connections = 0;

void setNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int connectUpstream() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(g_targetPort));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  setNonBlocking(fd);
  return fd;
}

void watch(int fd, Pair* pair) {
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLOUT | EPOLLET | EPOLLRDHUP;
  ev.data.ptr = pair;
  ::epoll_ctl(g_epoll, EPOLL_CTL_ADD, fd, &ev);
}

// Reads what `d.from` has into the queue, up to the in-flight bound.
void readSide(Direction& d, Pair& pair) {
  while (!d.eof && d.queued < kMaxQueued) {
    std::string buffer(kChunk, '\0');
    const ssize_t n = ::recv(d.from, buffer.data(), buffer.size(), 0);
    if (n > 0) {
      const bool fromClient = &d == &pair.up;
      if (fromClient && pair.clientTurn) ++g_waits;
      pair.clientTurn = !fromClient;
      buffer.resize(static_cast<size_t>(n));
      d.queued += buffer.size();
      d.queue.push_back({Clock::now() + g_delay, std::move(buffer), 0});
      continue;
    }
    if (n == 0) {
      d.eof = true;
    } else if (errno != EAGAIN && errno != EINTR) {
      pair.dead = true;
    }
    return;
  }
}

// Writes every due chunk; shuts the far side for writing once the near side ended and all of
// it went through.
void writeSide(Direction& d, Pair& pair) {
  d.blocked = false;
  const auto now = Clock::now();
  while (!d.queue.empty() && d.queue.front().due <= now) {
    Chunk& c = d.queue.front();
    const ssize_t n = ::send(d.to, c.bytes.data() + c.sent, c.bytes.size() - c.sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN)
        d.blocked = true;
      else if (errno != EINTR)
        pair.dead = true;
      return;
    }
    c.sent += static_cast<size_t>(n);
    if (c.sent < c.bytes.size()) {
      d.blocked = true;
      return;
    }
    d.queued -= c.bytes.size();
    d.queue.pop_front();
  }
  if (d.eof && d.queue.empty() && !d.shutDown) {
    ::shutdown(d.to, SHUT_WR);
    d.shutDown = true;
  }
}

void pump(Pair& pair) {
  if (!pair.open) {
    if (Clock::now() < pair.opensAt) return;
    pair.upstream = connectUpstream();
    if (pair.upstream < 0) {
      pair.dead = true;
      return;
    }
    pair.up.from = pair.down.to = pair.client;
    pair.up.to = pair.down.from = pair.upstream;
    pair.open = true;
    watch(pair.client, &pair);
    watch(pair.upstream, &pair);
  }
  readSide(pair.up, pair);
  readSide(pair.down, pair);
  writeSide(pair.up, pair);
  writeSide(pair.down, pair);
  if (pair.up.shutDown && pair.down.shutDown) pair.dead = true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: delay_relay TARGET_PORT ONE_WAY_MS\n");
    return 2;
  }
  g_targetPort = std::atoi(argv[1]);
  g_delay = std::chrono::microseconds(static_cast<long>(std::atof(argv[2]) * 1000));

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 512) != 0) {
    std::perror("listen");
    return 1;
  }
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  struct sigaction report {};
  report.sa_handler = [](int) { g_report = 1; };
  ::sigaction(SIGUSR1, &report, nullptr);
  std::printf("relay on 127.0.0.1:%d\n", ntohs(addr.sin_port));
  std::fflush(stdout);

  g_epoll = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event lev{};
  lev.events = EPOLLIN;
  lev.data.ptr = nullptr;
  ::epoll_ctl(g_epoll, EPOLL_CTL_ADD, listener, &lev);

  std::vector<std::unique_ptr<Pair>> pairs;
  std::vector<epoll_event> events(256);
  for (;;) {
    if (g_report) {
      g_report = 0;
      std::printf("waits %lu connections %lu\n", g_waits, g_connections);
      std::fflush(stdout);
    }
    // Sleep until the next due chunk or pending open, at most 50 ms.
    auto wake = Clock::now() + std::chrono::milliseconds(50);
    for (auto& p : pairs) {
      if (!p->open && p->opensAt < wake) wake = p->opensAt;
      for (Direction* d : {&p->up, &p->down})
        if (!d->blocked && !d->queue.empty() && d->queue.front().due < wake)
          wake = d->queue.front().due;
    }
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
    const int n = ::epoll_wait(g_epoll, events.data(), static_cast<int>(events.size()),
                               static_cast<int>(std::max<long>(0, wait)));
    for (int i = 0; i < n; ++i) {
      if (events[i].data.ptr != nullptr) continue;  // pairs are pumped below
      for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) break;
        setNonBlocking(fd);
        auto pair = std::make_unique<Pair>();
        pair->client = fd;
        pair->opensAt = Clock::now() + 2 * g_delay;
        ++g_waits;
        ++g_connections;
        pairs.push_back(std::move(pair));
      }
    }
    // Edge-triggered events only say that something changed; every pair is pumped each turn,
    // which is cheap for the few dozen connections a run keeps.
    for (auto& p : pairs) pump(*p);
    for (auto it = pairs.begin(); it != pairs.end();) {
      if ((*it)->dead) {
        ::close((*it)->client);
        if ((*it)->upstream >= 0) ::close((*it)->upstream);
        it = pairs.erase(it);
      } else {
        ++it;
      }
    }
  }
}
