#pragma once
#include <chrono>
#include <cstdint>

#include "engine/RunCounters.h"

// Hands the folder walk's running count and size to the run's counters, which the status
// display reads, at most once per interval so that the walk does not pay for it on every
// entry. Worker thread only (the counters are atomics the display reads).
class WalkCountPublisher {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{100};

  explicit WalkCountPublisher(RunCounters& counters) : counters_(counters) {}

  // After each entry found. The first entry is published at once.
  void found(long long count, long long size, Clock::time_point now = Clock::now()) {
    if (published_ && now - last_ < kInterval) return;
    published_ = true;
    last_ = now;
    publish(count, size);
  }

  // The walk's final totals.
  void publish(long long count, long long size) {
    counters_.fileCount = static_cast<std::int32_t>(count);
    counters_.fileSize = size;
  }

 private:
  RunCounters& counters_;
  bool published_ = false;
  Clock::time_point last_{};
};
