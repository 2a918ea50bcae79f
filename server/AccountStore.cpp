/*
 * Keeps accounts, password hashes and sessions in the shared database, taking its lock around each
 * query. add hashes the password before locking, then writes the account row and its top folders
 * in one transaction. login reads the stored hash under the lock, verifies it with the lock
 * released, and locks again to record a new session row. checkSession rejects malformed ids, ends
 * idle sessions and refreshes last_seen before loading the account by seq. used_bytes is a running
 * counter changed only by deltas through addUsedBytes and read back by usedBytes.
 */
#include "server/AccountStore.h"

#include <sodium.h>

#include <ctime>

#include "server/FileTree.h"
#include "server/ServerText.h"

namespace {
// readAccount reads these columns by position, so the order here and the indices there must change
// together; the trailing space lets a WHERE clause be appended directly.
constexpr const char* kAccountColumns =
    "SELECT seq, public_id, login_id, nickname, email, suspended, provisional, contract, "
    "capacity, plan_name FROM accounts ";

Account readAccount(const Statement& st) {
  Account a;
  a.seq = st.getInt(0);
  a.publicId = st.getText(1);
  a.loginId = st.getText(2);
  a.nickname = st.getText(3);
  a.email = st.getText(4);
  // Flags are stored as integers, and any non-zero value reads as true.
  a.suspended = st.getInt(5) != 0;
  a.provisional = st.getInt(6) != 0;
  a.contract = st.getInt(7) != 0;
  a.capacity = st.getInt(8);
  a.planName = st.getText(9);
  return a;
}
}  // namespace

bool AccountStore::add(const std::string& loginId, const std::string& password) {
  // Hashing runs before the lock is taken, so its cost never holds the database; any failure
  // reported by libsodium becomes a runtime_error.
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  auto guard = m_db.lock();
  // Returns false before any row is written when the login id already exists.
  if (findByLogin(loginId)) return false;
  // The account row and its top folders are written in one transaction, committed only after both
  // steps have run.
  Transaction tx(m_db);
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  // public_id comes from servertext::randomHex(16), the nickname starts out equal to the login id,
  // and capacity is kDefaultCapacity, 5 GiB.
  m_db.prepare(
          "INSERT INTO accounts(public_id, login_id, password_hash, nickname, capacity, created) "
          "VALUES (?, ?, ?, ?, ?, ?)")
      .bind(1, servertext::randomHex(16))
      .bind(2, loginId)
      .bind(3, std::string(hash))
      .bind(4, loginId)
      .bind(5, kDefaultCapacity)
      .bind(6, now)
      .run();
  // The seq of the row just inserted keys the top folders created next.
  int64_t seq = m_db.lastInsertId();
  FileTree(m_db).createTopFolders(seq, now);
  tx.commit();
  return true;
}

std::optional<Account> AccountStore::findByLogin(const std::string& loginId) {
  auto guard = m_db.lock();
  auto st = m_db.prepare((std::string(kAccountColumns) + "WHERE login_id = ?").c_str());
  st.bind(1, loginId);
  if (!st.step()) return std::nullopt;
  return readAccount(st);
}

std::optional<Account> AccountStore::findBySeq(int64_t seq) {
  auto guard = m_db.lock();
  auto st = m_db.prepare((std::string(kAccountColumns) + "WHERE seq = ?").c_str());
  st.bind(1, seq);
  if (!st.step()) return std::nullopt;
  return readAccount(st);
}

bool AccountStore::setFlag(const std::string& loginId, const char* column, bool value) {
  // Column names come from the operator's command table only, never from a request.
  std::string sql = std::string("UPDATE accounts SET ") + column + " = ? WHERE login_id = ?";
  auto guard = m_db.lock();
  // Booleans are written as 1 or 0; changes() counts the rows this update hit, so zero means no
  // account has that login id.
  m_db.prepare(sql.c_str()).bind(1, value ? 1 : 0).bind(2, loginId).run();
  return m_db.changes() > 0;
}

bool AccountStore::setCapacity(const std::string& loginId, int64_t bytes) {
  auto guard = m_db.lock();
  m_db.prepare("UPDATE accounts SET capacity = ? WHERE login_id = ?")
      .bind(1, bytes)
      .bind(2, loginId)
      .run();
  return m_db.changes() > 0;
}

// An unknown login id and a wrong password both return kWrongCredentials, so a caller cannot tell
// them apart.
LoginResult AccountStore::login(const std::string& loginId, const std::string& password,
                                int64_t now, Account& account, std::string& sessionId) {
  std::string hash;
  {
    auto guard = m_db.lock();
    auto st = m_db.prepare("SELECT password_hash FROM accounts WHERE login_id = ?");
    st.bind(1, loginId);
    if (st.step()) hash = st.getText(0);
  }
  // Hashing runs outside the database lock: it takes tens of milliseconds by design. An
  // unknown login id is checked against a stand-in hash so that it takes as long.
  static const std::string kStandIn = [] {
    char text[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(text, "stand-in", 8, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
      throw std::runtime_error("password hashing ran out of memory");
    return std::string(text);
  }();
  bool known = !hash.empty();
  const std::string& check = known ? hash : kStandIn;
  // !known is tested after the verify call, so the hashing work still happens for unknown ids, and
  // a password that matches kStandIn still fails.
  if (crypto_pwhash_str_verify(check.c_str(), password.data(), password.size()) != 0 || !known)
    return LoginResult::kWrongCredentials;
  // The account is loaded again after verification; if its row is gone by then, the answer is
  // kWrongCredentials.
  auto found = findByLogin(loginId);
  if (!found) return LoginResult::kWrongCredentials;
  account = *found;
  // A suspended account is reported only once its password has checked out, and it gets no
  // session.
  if (account.suspended) return LoginResult::kSuspended;
  sessionId = servertext::randomHex(32);
  auto guard = m_db.lock();
  m_db.prepare("INSERT INTO sessions(id, account, last_seen) VALUES (?, ?, ?)")
      .bind(1, sessionId)
      .bind(2, account.seq)
      .bind(3, now)
      .run();
  return LoginResult::kOk;
}

SessionResult AccountStore::checkSession(const std::string& sessionId, int64_t now,
                                         int64_t idleSeconds, Account& account) {
  // Any id that is not 64 characters is rejected before the database is touched, matching the 64
  // hex characters login produces.
  if (sessionId.size() != 64) return SessionResult::kUnknownOrExpired;
  auto guard = m_db.lock();
  auto st = m_db.prepare("SELECT account, last_seen FROM sessions WHERE id = ?");
  st.bind(1, sessionId);
  if (!st.step()) return SessionResult::kUnknownOrExpired;
  int64_t seq = st.getInt(0);
  int64_t lastSeen = st.getInt(1);
  // With idleSeconds 1800, a session last seen at 1000 is still valid at 2800 (a difference of
  // 1800 is not greater) and is deleted at 2801.
  if (now - lastSeen > idleSeconds) {
    m_db.prepare("DELETE FROM sessions WHERE id = ?").bind(1, sessionId).run();
    return SessionResult::kUnknownOrExpired;
  }
  // Skips the write when the session was already touched at this same time.
  if (now != lastSeen)
    m_db.prepare("UPDATE sessions SET last_seen = ? WHERE id = ?")
        .bind(1, now)
        .bind(2, sessionId)
        .run();
  auto found = findBySeq(seq);
  // If the account row is gone, the session is reported unknown but its row stays in the table.
  if (!found) return SessionResult::kUnknownOrExpired;
  account = *found;
  return SessionResult::kOk;
}

void AccountStore::dropExpiredSessions(int64_t cutoff) {
  auto guard = m_db.lock();
  // Removes sessions seen strictly before cutoff; one last seen exactly at cutoff stays.
  m_db.prepare("DELETE FROM sessions WHERE last_seen < ?").bind(1, cutoff).run();
}

void AccountStore::logout(const std::string& sessionId) {
  auto guard = m_db.lock();
  m_db.prepare("DELETE FROM sessions WHERE id = ?").bind(1, sessionId).run();
}

int64_t AccountStore::usedBytes(int64_t accountSeq) {
  auto guard = m_db.lock();
  auto st = m_db.prepare("SELECT used_bytes FROM accounts WHERE seq = ?");
  st.bind(1, accountSeq);
  // An unknown seq reads as 0 used bytes.
  return st.step() ? st.getInt(0) : 0;
}

void AccountStore::addUsedBytes(int64_t accountSeq, int64_t bytes) {
  auto guard = m_db.lock();
  // The delta is applied inside SQL, so no separate read is needed; an unknown seq changes no row
  // and reports nothing.
  m_db.prepare("UPDATE accounts SET used_bytes = used_bytes + ? WHERE seq = ?")
      .bind(1, bytes)
      .bind(2, accountSeq)
      .run();
}
