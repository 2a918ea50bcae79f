#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>

// Counters of one run: written by its worker, read by the main thread's status display.
struct RunCounters {
  std::atomic<std::int32_t> fileCount{-1};  // entries; -1 until the enumeration starts
  std::atomic<std::int32_t> completedFileCount{0};
  std::atomic<std::int64_t> fileSize{0};           // bytes of all entries
  std::atomic<std::int64_t> completedFileSize{0};  // bytes sent or received so far
  std::atomic<bool> searchTargetEnded{false};
  std::atomic<std::time_t> startTime{0};  // seconds since 1970
  // Worker CPU time of the walk, the comparison and the detail-list saves, in nanoseconds.
  std::atomic<std::int64_t> localWorkNs{0};
};
