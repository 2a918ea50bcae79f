/*
 * Keeps failure records per login id and per client address under one mutex, and remembers the
 * addresses that signed in to each login id. begin() reads both records and counts the attempt as
 * pending when no wait applies; end() or cancel() must follow to take it off again. end() feeds a
 * failure into both records, or clears the address record on success. prune() runs inside begin()
 * and drops idle records once a map grows large.
 */
#include "server/LoginThrottle.h"

#include <algorithm>

namespace {
constexpr size_t kKnownAddressesPerLogin = 8;
constexpr size_t kPruneAbove = 10000;
}  // namespace

int64_t LoginThrottle::waitOf(Record& record, int64_t now) const {
  // A record with nothing pending and no failure for forgetAfter seconds starts afresh.
  if (record.pending == 0 && now - record.lastFailure > m_policy.forgetAfter) record = Record{};
  int64_t wait = std::max<int64_t>(0, record.blockedUntil - now);
  // Past the free failures, a second guess may not run beside one still being checked.
  if (wait == 0 && record.pending > 0 && record.failures + record.pending >= m_policy.freeFailures)
    wait = 1;
  return wait;
}

void LoginThrottle::fail(Record& record, int64_t now) const {
  ++record.failures;
  record.lastFailure = now;
  if (record.failures >= m_policy.lockoutAfter) {
    record.blockedUntil = now + m_policy.lockout;
  } else if (record.failures >= m_policy.freeFailures) {
    const int64_t steps = std::min<int64_t>(record.failures - m_policy.freeFailures, 30);
    // With the defaults, failure 3 waits 1 second, 4 waits 2, 5 waits 4, and 9 would wait 64 but
    // is held to 60; failure 10 locks out for 300. Steps stop at 30 so that the shift stays in
    // range.
    record.blockedUntil = now + std::min(m_policy.firstDelay << steps, m_policy.maxDelay);
  }
}

bool LoginThrottle::trusted(const std::string& loginId, const std::string& address) const {
  auto it = m_knownAddresses.find(loginId);
  return it != m_knownAddresses.end() &&
         std::find(it->second.begin(), it->second.end(), address) != it->second.end();
}

int64_t LoginThrottle::begin(const std::string& loginId, const std::string& address, int64_t now) {
  std::lock_guard lock(m_mutex);
  prune(now);
  Record& byAddress = m_byAddress[address];
  Record& byLogin = m_byLogin[loginId];
  int64_t wait = waitOf(byAddress, now);
  int64_t loginWait = waitOf(byLogin, now);
  // A known address skips the login id's wait but still bears its own.
  if (!trusted(loginId, address)) wait = std::max(wait, loginWait);
  if (wait > 0) return wait;
  ++byAddress.pending;
  ++byLogin.pending;
  return 0;
}

int64_t LoginThrottle::end(const std::string& loginId, const std::string& address, bool succeeded,
                           int64_t now) {
  std::lock_guard lock(m_mutex);
  Record& byAddress = m_byAddress[address];
  Record& byLogin = m_byLogin[loginId];
  // Pending never drops below 0, even for an end() without a begin().
  byAddress.pending = std::max<int64_t>(0, byAddress.pending - 1);
  byLogin.pending = std::max<int64_t>(0, byLogin.pending - 1);
  if (!succeeded) {
    fail(byAddress, now);
    fail(byLogin, now);
    return byLogin.failures;
  }
  // The address proved itself; the login id's count stays, for guessers elsewhere.
  byAddress = Record{};
  auto& known = m_knownAddresses[loginId];
  // Moves the address to the back as newest; past 8, the oldest goes.
  known.erase(std::remove(known.begin(), known.end(), address), known.end());
  known.push_back(address);
  if (known.size() > kKnownAddressesPerLogin) known.pop_front();
  return 0;
}

void LoginThrottle::cancel(const std::string& loginId, const std::string& address) {
  std::lock_guard lock(m_mutex);
  for (Record* record : {&m_byAddress[address], &m_byLogin[loginId]})
    record->pending = std::max<int64_t>(0, record->pending - 1);
}

void LoginThrottle::prune(int64_t now) {
  // Guessers can make up any number of login ids: records that can no longer delay anyone go.
  for (auto* records : {&m_byLogin, &m_byAddress}) {
    // Only a map holding more than 10000 entries is pruned, and only records with nothing pending,
    // no block in force and no recent failure.
    if (records->size() <= kPruneAbove) continue;
    for (auto it = records->begin(); it != records->end();)
      it = it->second.pending == 0 && it->second.blockedUntil <= now &&
                   now - it->second.lastFailure > m_policy.forgetAfter
               ? records->erase(it)
               : std::next(it);
  }
  // Past 10000 login ids, every remembered address goes at once, so those addresses are delayed
  // again like any other.
  if (m_knownAddresses.size() > kPruneAbove) m_knownAddresses.clear();
}
