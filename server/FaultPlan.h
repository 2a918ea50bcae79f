#pragma once
// A plan of injected faults for tests, read from a text file (format in doc/server-faults.md):
//   <METHOD|*> <PATH> <WHEN> <ACTION> [ARGS]
// WHEN is N (the Nth matching request), N+ (the Nth and every later one) or * (every one);
// ACTION is "status HTTP [CODE]", "drop" or "delay MS". A "*" path segment matches any one
// segment. Counts are per rule and shared by all connections. Thread-safe.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct FaultAction {
  int delayMs = 0;    // wait before anything else
  bool drop = false;  // close the connection without a complete answer
  int status = 0;     // 0: no status fault
  int errorCode = 0;  // X-ORB-Error-Code of a status fault (0: none)
};

class FaultPlan {
 public:
  // False with a message naming the line when the text is not a valid plan.
  bool parse(const std::string& text, std::string& error);
  bool empty() const { return m_rules.empty(); }
  // Counts the request against every matching rule and returns what to do with it.
  FaultAction next(const std::string& method, const std::string& path);

 private:
  struct Rule {
    std::string method;
    std::vector<std::string> segments;
    int64_t nth = 0;  // 0: every request
    bool andLater = false;
    enum class Kind { kStatus, kDrop, kDelay } kind = Kind::kStatus;
    int status = 0;
    int errorCode = 0;
    int delayMs = 0;
    int64_t seen = 0;
  };
  static bool matches(const Rule& rule, const std::string& method,
                      const std::vector<std::string>& segments);

  std::mutex m_mutex;
  std::vector<Rule> m_rules;
};
