#pragma once
#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "records/BinaryData.h"

// Writes a file's parts on a thread of its own, so that the next part downloads while the
// last one goes to the disk. At most one part waits or is being written: hand() waits for the
// one before. The caller keeps the descriptor open until drain() has returned, and hands
// over the parts of one file from its start, one file between two drain() calls.
class PartWriter {
 public:
  PartWriter() = default;
  ~PartWriter();
  PartWriter(const PartWriter&) = delete;
  PartWriter& operator=(const PartWriter&) = delete;

  // Waits for the part handed over before, then hands `part` over to be appended to `fd`.
  // false (and `part` is not taken) when the part before could not be written.
  bool hand(int fd, BinaryData&& part);
  // Waits until nothing is being written. false when a write since the last drain() failed.
  bool drain();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable changed_;
  BinaryData part_;
  int fd_ = -1;
  bool pending_ = false;  // part_ is waiting or being written
  bool failed_ = false;
  off_t written_ = 0;  // bytes of the current file written so far; the worker's own
  bool stopping_ = false;
  std::thread thread_;  // started by the first hand()
};
