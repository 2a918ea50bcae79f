#pragma once
#include <atomic>
#include <ctime>

// Wall-clock time. Code that stamps logs and records takes it from here so that tests can
// fix "now".
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::time_t now() = 0;

  // The clock of the whole process; the system clock unless a test installed another.
  // Any thread may call these. The installed clock must outlive its use; pass nullptr to go
  // back to the system clock.
  static Clock& process();
  static void setProcess(Clock* clock);
};

class SystemClock : public Clock {
 public:
  std::time_t now() override { return std::time(nullptr); }
};

// A clock that stays where it is set.
class FixedClock : public Clock {
 public:
  explicit FixedClock(std::time_t t = 0) : t_(t) {}
  std::time_t now() override { return t_.load(); }
  void set(std::time_t t) { t_.store(t); }

 private:
  std::atomic<std::time_t> t_;
};
