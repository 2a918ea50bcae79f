// Login, logout, the session check, messages and usage.
#include <cstdio>

#include "server/ServerText.h"
#include "server/Service.h"
#include "server/ServiceErrors.h"
#include "server/XmlWriter.h"

using httplib::Request;
using httplib::Response;

namespace {
// A login id as it may go into the log: printable ASCII only, and not too long.
std::string printable(const std::string& text) {
  // Keeps only the first 64 bytes and turns every byte outside 0x20–0x7e into '?', so a login id
  // holding a newline cannot split or fake a log line; "a\nb" is logged as "a?b".
  std::string out;
  for (unsigned char c : text.substr(0, 64)) out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  return out;
}
}  // namespace

void Service::postLogin(const Request& req, Response& res) {
  std::string loginId = req.get_param_value("login_id");
  std::string password = req.get_param_value("password");
  // Missing or oversized credentials get the same code and message as a wrong password, and they
  // are refused before the throttle is asked, so they never count as failed attempts.
  if (loginId.empty() || password.empty() || loginId.size() > 256 || password.size() > 1024) {
    answer::error(res, 409, serviceerror::kWrongLogin, "wrong login id or password");
    return;
  }
  // A positive wait means this login id or address is blocked for now; the value goes out
  // unchanged as Retry-After. An attempt begun here must later be closed by end or cancel.
  const int64_t wait = m_throttle.begin(loginId, req.remote_addr, now());
  if (wait > 0) {
    res.set_header("Retry-After", std::to_string(wait));
    answer::error(res, 429, serviceerror::kTooManyLogins, "too many failed logins; try later");
    return;
  }
  Account account;
  std::string session;
  LoginResult result = LoginResult::kWrongCredentials;
  try {
    result = AccountStore(*m_db).login(loginId, password, now(), account, session);
  } catch (...) {
    // The attempt begun above is withdrawn so that a store error is not counted as a failure; the
    // exception then goes on to the caller.
    m_throttle.cancel(loginId, req.remote_addr);
    throw;
  }
  // A suspended account still proves the password was right, so only kWrongCredentials counts as a
  // failure; the returned run of failures is used only in the log line.
  const int64_t failures =
      m_throttle.end(loginId, req.remote_addr, result != LoginResult::kWrongCredentials, now());
  switch (result) {
    case LoginResult::kWrongCredentials:
      std::fprintf(stderr, "tessara-server: failed login for \"%s\" from %s (%lld in a row)\n",
                   printable(loginId).c_str(), req.remote_addr.c_str(),
                   static_cast<long long>(failures));
      answer::error(res, 409, serviceerror::kWrongLogin, "wrong login id or password");
      return;
    case LoginResult::kSuspended:
      answer::error(res, 409, serviceerror::kSuspendedAtLogin, "account suspended");
      return;
    case LoginResult::kOk:
      break;
  }
  // The client sends this token back in the same header; deleteLogin reads it from there.
  res.set_header("X-ORB-Session-id", session);
  XmlWriter doc;
  doc.element("account_id", account.publicId)
      .element("login_id", account.loginId)
      .element("nickname", account.nickname)
      .element("email", account.email)
      .element("registration", account.provisional ? "0" : "1")
      .element("authority", "1")
      .element("user_status", "1");
  answer::xml(res, doc.finish());
}

void Service::getLogin(const Request& req, Response& res) {
  Caller caller;
  if (!authenticate(req, res, caller)) return;
  XmlWriter doc;
  doc.element("result", "1");
  answer::xml(res, doc.finish());
}

void Service::deleteLogin(const Request& req, Response& res) {
  // No authentication is needed here: the header is passed to logout as it is, and the answer is
  // result 1 unless logout throws.
  AccountStore(*m_db).logout(req.get_header_value("X-ORB-Session-id"));
  XmlWriter doc;
  doc.element("result", "1");
  answer::xml(res, doc.finish());
}

void Service::getMessages(const Request& req, Response& res) {
  Caller caller;
  if (!authenticate(req, res, caller)) return;
  // Only device "2" is served; any other value, including a missing one, is a bad request.
  if (req.get_param_value("device") != "2") {
    answer::error(res, 400, serviceerror::kBadRequest, "unknown device");
    return;
  }
  // Messages are chosen by the current time reduced to date digits, the form the message store is
  // queried with.
  auto messages = MessageStore(*m_db).current(servertext::dateDigits(now()));
  XmlWriter doc;
  doc.openList("messages", static_cast<int64_t>(messages.size()));
  for (auto& m : messages) {
    doc.open("message")
        .element("message_id", m.seq)
        .element("title", m.title)
        .element("contents", m.contents)
        .element("image", m.image)
        .element("url", m.url)
        .element("image_width", m.imageWidth)
        .element("image_height", m.imageHeight)
        .element("next", m.next ? "1" : "0")
        .element("start_date_time", m.startAt)
        .element("end_date_time", m.endAt)
        .element("area", m.area)
        .close("message");
  }
  doc.close("messages");
  answer::xml(res, doc.finish());
}

void Service::getUsage(const Request& req, Response& res) {
  Caller caller;
  if (!authenticate(req, res, caller)) return;
  const Account& a = caller.account;
  int64_t used = AccountStore(*m_db).usedBytes(a.seq);
  int64_t capacity = a.capacity;
  // When usage exceeds capacity, free space is clamped to 0 rather than going negative.
  int64_t freeBytes = capacity > used ? capacity - used : 0;
  // A zero capacity reads as 100% used instead of dividing by zero; 512 bytes used of 1024 gives
  // "50.0".
  double rate =
      capacity > 0 ? 100.0 * static_cast<double>(used) / static_cast<double>(capacity) : 100.0;
  // Low when free space is below the configured share of capacity: with a share of 0.1 and a
  // capacity of 1000, 50 free bytes are low and 150 are not.
  bool low =
      static_cast<double>(freeBytes) < m_options.lowSpaceShare * static_cast<double>(capacity);
  char rateText[32];
  std::snprintf(rateText, sizeof rateText, "%0.1f", rate);
  XmlWriter doc;
  doc.element("threshold", low ? "1" : "0")
      .element("plan_name", a.planName)
      .element("plan_change_url", m_options.publicOrigin + "/plan")
      .element("capacity", servertext::sizeText(capacity))
      .element("used_capacity", servertext::sizeText(used))
      .element("free_space", servertext::sizeText(freeBytes))
      .element("used_rate", rateText)
      .element("my_used_capacity", servertext::sizeText(used))
      .element("my_used_rate", rateText)
      .element("other_used_capacity", servertext::sizeText(0))
      .element("other_used_rate", "0.0");
  answer::xml(res, doc.finish());
}
