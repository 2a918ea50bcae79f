#pragma once
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

// The waits of the service client, kept in one place so that tests can shorten them.
// Any thread may read them; tests change them through ScopedTimeouts before starting work.
class Timeouts {
 public:
  static constexpr std::chrono::milliseconds kRetryWait{5000};      // between attempts
  static constexpr std::chrono::milliseconds kReadTimeout{120000};  // without data

  static std::chrono::milliseconds retryWait();
  // A request that neither sends nor receives a byte for this long (connecting included)
  // ends as a timeout.
  static std::chrono::milliseconds readTimeout();

  static void set(std::chrono::milliseconds retryWait, std::chrono::milliseconds readTimeout);
  static void reset();
};

// Sets the timeouts for its lifetime and puts the previous ones back.
class ScopedTimeouts {
 public:
  ScopedTimeouts(std::chrono::milliseconds retryWait, std::chrono::milliseconds readTimeout);
  ~ScopedTimeouts();
  ScopedTimeouts(const ScopedTimeouts&) = delete;
  ScopedTimeouts& operator=(const ScopedTimeouts&) = delete;

 private:
  std::chrono::milliseconds retryWait_;
  std::chrono::milliseconds readTimeout_;
};

// Waiting between attempts. Callers take a Sleeper& so that tests never sleep for real.
class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleepFor(std::chrono::milliseconds duration) = 0;

  // The real sleeper unless a test installed another (which must outlive its use; nullptr
  // goes back to the real one). Any thread.
  static Sleeper& process();
  static void setProcess(Sleeper* sleeper);
};

class SystemSleeper : public Sleeper {
 public:
  void sleepFor(std::chrono::milliseconds duration) override;
};

// Returns at once and remembers every wait asked for. Thread-safe.
class RecordingSleeper : public Sleeper {
 public:
  void sleepFor(std::chrono::milliseconds duration) override;
  std::vector<std::chrono::milliseconds> waits();

 private:
  std::mutex mutex_;
  std::vector<std::chrono::milliseconds> waits_;
};
