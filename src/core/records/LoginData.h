#pragma once
#include <optional>
#include <string>

#include "records/TextArg.h"

// The signed-in session, filled by the login answer. Unlike the other records its texts tell
// "never given" (nullopt) from "given empty": a setter given null stores null.
class LoginData {
 public:
  // Every field of `other`; a null text of `other` arrives here as "".
  void set(const LoginData& other);
  // Exact copy, null texts included. 0, or 1001 when either record is null.
  static int copy(LoginData* destination, const LoginData* source);
  // Texts back to null, chars to 0.
  void removeAll();

  void setSessionId(TextArg value) { assign(sessionId_, value); }
  const std::optional<std::string>& getSessionId() const { return sessionId_; }
  void setAccountId(TextArg value) { assign(accountId_, value); }
  const std::optional<std::string>& getAccountId() const { return accountId_; }
  void setLoginId(TextArg value) { assign(loginId_, value); }
  const std::optional<std::string>& getLoginId() const { return loginId_; }
  void setNickname(TextArg value) { assign(nickname_, value); }
  const std::optional<std::string>& getNickname() const { return nickname_; }
  void setEmail(TextArg value) { assign(email_, value); }
  const std::optional<std::string>& getEmail() const { return email_; }
  // '1' when the registration is complete; anything else is provisional.
  void setRegistration(char value) { registration_ = value; }
  char getRegistration() const { return registration_; }
  void setAuthority(char value) { authority_ = value; }
  char getAuthority() const { return authority_; }
  void setUserStatus(char value) { userStatus_ = value; }
  char getUserStatus() const { return userStatus_; }

 private:
  static void assign(std::optional<std::string>& field, TextArg value);

  std::optional<std::string> sessionId_;
  std::optional<std::string> accountId_;
  std::optional<std::string> loginId_;
  std::optional<std::string> nickname_;
  std::optional<std::string> email_;
  char registration_ = 0;
  char authority_ = 0;
  char userStatus_ = 0;
};
