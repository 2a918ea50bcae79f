#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>

// Adds the CPU time the calling thread spends in its scope to a counter, in nanoseconds.
// Thread CPU time leaves out the waits on the service, so the counter shows what the run
// costs the machine on its own (walk, comparison, history saves).
class LocalWorkTimer {
 public:
  explicit LocalWorkTimer(std::atomic<std::int64_t>& total) : total_(total), start_(now()) {}
  ~LocalWorkTimer() { total_.fetch_add(now() - start_, std::memory_order_relaxed); }
  LocalWorkTimer(const LocalWorkTimer&) = delete;
  LocalWorkTimer& operator=(const LocalWorkTimer&) = delete;

 private:
  static std::int64_t now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
  }
  std::atomic<std::int64_t>& total_;
  std::int64_t start_;
};
