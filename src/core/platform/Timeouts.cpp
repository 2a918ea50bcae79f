/*
 * Holds the client's retry wait and read timeout in process-wide atomics that start at the
 * constants, together with the Sleeper that waits between attempts. ScopedTimeouts records the
 * values current at its construction and writes them back on destruction. Sleeper::process()
 * returns the installed sleeper when one is set, and otherwise a single SystemSleeper.
 */
#include "platform/Timeouts.h"

#include <thread>

namespace {

// The values are kept as millisecond counts so they fit in atomics and can be read from any thread
// without a lock.
std::atomic<long long> g_retryWaitMs{Timeouts::kRetryWait.count()};
std::atomic<long long> g_readTimeoutMs{Timeouts::kReadTimeout.count()};
std::atomic<Sleeper*> g_sleeper{nullptr};

}  // namespace

std::chrono::milliseconds Timeouts::retryWait() {
  return std::chrono::milliseconds(g_retryWaitMs.load());
}

std::chrono::milliseconds Timeouts::readTimeout() {
  return std::chrono::milliseconds(g_readTimeoutMs.load());
}

// The two stores are separate, so a reader running between them sees the new retry wait with the
// old read timeout.
void Timeouts::set(std::chrono::milliseconds retryWait, std::chrono::milliseconds readTimeout) {
  g_retryWaitMs.store(retryWait.count());
  g_readTimeoutMs.store(readTimeout.count());
}

void Timeouts::reset() { set(kRetryWait, kReadTimeout); }

// Saves the current values, not the defaults, so a scope inside another restores the outer scope's
// values.
ScopedTimeouts::ScopedTimeouts(std::chrono::milliseconds retryWait,
                               std::chrono::milliseconds readTimeout)
    : retryWait_(Timeouts::retryWait()), readTimeout_(Timeouts::readTimeout()) {
  Timeouts::set(retryWait, readTimeout);
}

ScopedTimeouts::~ScopedTimeouts() { Timeouts::set(retryWait_, readTimeout_); }

Sleeper& Sleeper::process() {
  static SystemSleeper systemSleeper;
  Sleeper* installed = g_sleeper.load();
  return installed != nullptr ? *installed : systemSleeper;
}

void Sleeper::setProcess(Sleeper* sleeper) { g_sleeper.store(sleeper); }

void SystemSleeper::sleepFor(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

// Records instead of sleeping: a test that asks for 5000 ms three times returns at once and finds
// three entries of 5000 ms.
void RecordingSleeper::sleepFor(std::chrono::milliseconds duration) {
  std::lock_guard<std::mutex> lock(mutex_);
  waits_.push_back(duration);
}

// Returns a copy taken under the lock.
std::vector<std::chrono::milliseconds> RecordingSleeper::waits() {
  std::lock_guard<std::mutex> lock(mutex_);
  return waits_;
}
