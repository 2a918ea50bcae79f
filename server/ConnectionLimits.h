#pragma once
// How long and how many: the limits that keep one client from holding the service.

#include <chrono>
#include <cstddef>

struct ConnectionLimits {
  // From accept to the end of the first request's headers (TLS handshake included), and from
  // the first byte of each later request to the end of its headers.
  std::chrono::milliseconds requestHeader{10000};
  // A kept-alive connection with no request for this long is closed. Whole seconds on the
  // wire (the Keep-Alive header).
  std::chrono::milliseconds keepAlive{5000};
  // Longest wait for the next bytes of a body, or for room to send an answer.
  std::chrono::milliseconds stall{60000};
  size_t keepAliveMaxRequests = 100000;
  // Threads that serve requests; a connection holds one only while it sends or is answered.
  size_t workers = 64;
  // Requests of one client address served at once; more wait for one of them to finish.
  size_t workersPerAddress = 32;
  // Open connections of one client address (waiting ones included); more are closed at once.
  size_t connectionsPerAddress = 256;
  // Largest request body: a 2 MiB part, its multipart frame and a margin.
  size_t maxBody = 2 * 1024 * 1024 + 64 * 1024;
};
