/*
 * Parses a line-based fault plan into rules and, for each request, counts it against the matching
 * rules and merges what fires. parse builds the whole list first and swaps it in under the mutex
 * only when every line is valid. A bad plan therefore keeps the previous rules and their counts.
 * next splits the path the same way parse does and walks the rules in file order.
 */
#include "server/FaultPlan.h"

#include <sstream>

#include "server/ServerText.h"

namespace {
// Empty segments are dropped: "/a//b/" and "/a/b" both give {a, b}, and "/" gives none.
std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> out;
  std::string current;
  for (char c : path) {
    if (c == '/') {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

// Both bounds are inclusive.
bool toInt(const std::string& text, int64_t& value, int64_t low, int64_t high) {
  return servertext::parseInt(text, value) && value >= low && value <= high;
}
}  // namespace

bool FaultPlan::parse(const std::string& text, std::string& error) {
  std::vector<Rule> rules;
  std::istringstream lines(text);
  std::string line;
  // A '#' starts a comment anywhere on a line. Blank lines are skipped but still counted, so the
  // line number in an error matches the file.
  for (int number = 1; std::getline(lines, line); ++number) {
    auto hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    auto bad = [&](const char* why) {
      error = "fault plan line " + std::to_string(number) + ": " + why;
      return false;
    };
    if (w.size() < 4) return bad("expected METHOD PATH WHEN ACTION");
    Rule rule;
    rule.method = w[0];
    if (w[1].empty() || w[1][0] != '/') return bad("path must begin with /");
    rule.segments = splitPath(w[1]);
    std::string when = w[2];
    // "3+" gives nth 3 with andLater set. "*" leaves nth at 0, which fires on every match.
    if (when != "*") {
      if (when.back() == '+') {
        rule.andLater = true;
        when.pop_back();
      }
      if (!toInt(when, rule.nth, 1, 1000000000)) return bad("WHEN must be N, N+ or *");
    }
    int64_t value = 0;
    if (w[3] == "status") {
      if (w.size() < 5 || w.size() > 6 || !toInt(w[4], value, 100, 599))
        return bad("status needs an HTTP status and an optional code");
      rule.kind = Rule::Kind::kStatus;
      rule.status = static_cast<int>(value);
      // The sixth word, the error code, is optional.
      if (w.size() == 6) {
        if (!toInt(w[5], value, 0, 1000000)) return bad("bad error code");
        rule.errorCode = static_cast<int>(value);
      }
    } else if (w[3] == "drop") {
      if (w.size() != 4) return bad("drop takes no argument");
      rule.kind = Rule::Kind::kDrop;
    } else if (w[3] == "delay") {
      if (w.size() != 5 || !toInt(w[4], value, 0, 600000)) return bad("delay needs milliseconds");
      rule.kind = Rule::Kind::kDelay;
      rule.delayMs = static_cast<int>(value);
    } else {
      return bad("ACTION must be status, drop or delay");
    }
    rules.push_back(std::move(rule));
  }
  // The lock covers only the swap, so parsing does not block next.
  std::lock_guard lock(m_mutex);
  m_rules = std::move(rules);
  return true;
}

bool FaultPlan::matches(const Rule& rule, const std::string& method,
                        const std::vector<std::string>& segments) {
  if (rule.method != "*" && rule.method != method) return false;
  if (rule.segments.size() != segments.size()) return false;
  for (size_t i = 0; i < segments.size(); ++i)
    if (rule.segments[i] != "*" && rule.segments[i] != segments[i]) return false;
  return true;
}

// Every matching rule counts the request, even one that then does not fire or is outranked. Delays
// from firing rules add up. Among drop and status rules, the first to fire in file order wins. For
// example, take "GET /x 2 status 503" followed by "GET /x * drop". Request 1 fires only the drop.
// Request 2 fires the status first, so it returns 503 and the drop is ignored.
FaultAction FaultPlan::next(const std::string& method, const std::string& path) {
  FaultAction action;
  auto segments = splitPath(path);
  std::lock_guard lock(m_mutex);
  for (auto& rule : m_rules) {
    if (!matches(rule, method, segments)) continue;
    ++rule.seen;
    // nth 0 comes from "*". With andLater, "2+" fires on matches 2, 3, 4 and so on.
    bool fires = rule.nth == 0 || rule.seen == rule.nth || (rule.andLater && rule.seen > rule.nth);
    if (!fires) continue;
    switch (rule.kind) {
      case Rule::Kind::kDelay:
        action.delayMs += rule.delayMs;
        break;
      case Rule::Kind::kDrop:
        if (!action.drop && action.status == 0) action.drop = true;
        break;
      case Rule::Kind::kStatus:
        if (!action.drop && action.status == 0) {
          action.status = rule.status;
          action.errorCode = rule.errorCode;
        }
        break;
    }
  }
  return action;
}
