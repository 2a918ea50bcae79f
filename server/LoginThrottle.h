#pragma once
// Slows down password guessing. Failed logins are counted per login id and per client
// address; past a few, each key waits a delay that doubles with every further failure, and
// after many it is locked out for a while. The per-login-id wait does not apply to an
// address that has signed in to that login id before, so that a guesser elsewhere cannot
// keep the owner out. Attempts of a key that has failed are taken one at a time.
// Thread use: any thread; one lock inside.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

struct LoginThrottlePolicy {
  int64_t freeFailures = 3;   // failures before any delay
  int64_t firstDelay = 1;     // seconds, after the first failure past the free ones
  int64_t maxDelay = 60;      // seconds
  int64_t lockoutAfter = 10;  // failures that lock the key out
  int64_t lockout = 300;      // seconds
  int64_t forgetAfter = 900;  // seconds without a failure before a key starts afresh
};

class LoginThrottle {
 public:
  explicit LoginThrottle(LoginThrottlePolicy policy = {}) : m_policy(policy) {}

  // Seconds to wait before this attempt may be made; 0 when it may go on now, and then
  // end() must follow.
  int64_t begin(const std::string& loginId, const std::string& address, int64_t now);
  // An attempt that could not be checked (an internal failure) counts neither way.
  void cancel(const std::string& loginId, const std::string& address);
  // Returns the failures of the login id in a row (0 after a success).
  int64_t end(const std::string& loginId, const std::string& address, bool succeeded, int64_t now);

 private:
  struct Record {
    int64_t failures = 0;
    int64_t pending = 0;
    int64_t lastFailure = 0;
    int64_t blockedUntil = 0;
  };
  int64_t waitOf(Record& record, int64_t now) const;
  void fail(Record& record, int64_t now) const;
  bool trusted(const std::string& loginId, const std::string& address) const;
  void prune(int64_t now);

  LoginThrottlePolicy m_policy;
  std::mutex m_mutex;
  std::map<std::string, Record> m_byLogin;
  std::map<std::string, Record> m_byAddress;
  std::map<std::string, std::deque<std::string>> m_knownAddresses;  // by login id, newest last
};
