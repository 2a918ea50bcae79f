#pragma once
// Accounts, their passwords (Argon2id through libsodium) and their sessions.

#include <cstdint>
#include <optional>
#include <string>

#include "server/Database.h"

struct Account {
  int64_t seq = 0;
  std::string publicId;
  std::string loginId;
  std::string nickname;
  std::string email;
  bool suspended = false;
  bool provisional = false;
  bool contract = true;
  int64_t capacity = 0;  // bytes
  std::string planName;
};

enum class LoginResult { kOk, kWrongCredentials, kSuspended };
enum class SessionResult { kOk, kUnknownOrExpired };

class AccountStore {
 public:
  static constexpr int64_t kDefaultCapacity = 5LL * 1024 * 1024 * 1024;

  explicit AccountStore(Database& db) : m_db(db) {}

  // Creates the account with its two top folders. False when the login id is taken.
  bool add(const std::string& loginId, const std::string& password);
  std::optional<Account> findByLogin(const std::string& loginId);
  std::optional<Account> findBySeq(int64_t seq);
  // Operator switches; false when no such account.
  bool setFlag(const std::string& loginId, const char* column, bool value);
  bool setCapacity(const std::string& loginId, int64_t bytes);

  // On kOk, sessionId holds a new 64-hex session.
  LoginResult login(const std::string& loginId, const std::string& password, int64_t now,
                    Account& account, std::string& sessionId);
  // Valid sessions are touched (idle timer restarts); an expired one is removed.
  SessionResult checkSession(const std::string& sessionId, int64_t now, int64_t idleSeconds,
                             Account& account);
  void logout(const std::string& sessionId);
  void dropExpiredSessions(int64_t cutoff);

  // Sum of the sizes of every stored version of the account, kept as a counter: whoever adds
  // or removes a version calls addUsedBytes in the same transaction.
  int64_t usedBytes(int64_t accountSeq);
  void addUsedBytes(int64_t accountSeq, int64_t bytes);  // bytes < 0 when versions go

 private:
  Database& m_db;
};
