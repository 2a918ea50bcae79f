#pragma once
#include <sys/types.h>
#include <string>

#include "platform/UniqueFd.h"

// The per-user instance lock of one data directory: an flock(2) on "tessara.lock" in it,
// which the desktop program takes too. The holder writes its process id into the file so
// that `backup cancel` can reach it. Released by the destructor (and by the kernel when the
// process dies). Not thread-safe; one object per process.
class InstanceLock {
 public:
  static constexpr const char* kFileName = "tessara.lock";

  explicit InstanceLock(std::string dataDir) : dataDir_(std::move(dataDir)) {}
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // 0 when this process holds the lock now; 9007 when another holds it; 1101 when the lock
  // file cannot be opened.
  int acquire();
  bool held() const { return fd_.valid(); }

  // The process id written by the current holder, or 0 when nobody holds the lock.
  static pid_t holder(const std::string& dataDir);

 private:
  std::string dataDir_;
  UniqueFd fd_;
};
