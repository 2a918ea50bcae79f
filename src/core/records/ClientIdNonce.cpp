/*
 * Makes a per-call suffix "|random|count" from a 64-bit value drawn once per process and an atomic
 * counter.
 */
#include "records/ClientIdNonce.h"

#include <atomic>
#include <cstdint>
#include <random>

std::string clientIdNonce() {
  static const std::uint64_t processRandom = [] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }();
  static std::atomic<std::uint64_t> counter{0};
  return "|" + std::to_string(processRandom) + "|" + std::to_string(++counter);
}
