/*
 * Keeps the login texts as optionals so that null and empty stay distinct. assign() is the one
 * path that turns a TextArg into either state.
 */
#include "records/LoginData.h"

#include "foundation/Error.h"
#include "foundation/Log.h"

void LoginData::assign(std::optional<std::string>& field, TextArg value) {
  if (value.isNull()) {
    field.reset();
  } else {
    field.emplace(value.view());
  }
}

namespace {

// Gives a null field to set() as an empty text. This is why set() loses nulls while copy(), which
// uses assignment, keeps them.
TextArg orEmpty(const std::optional<std::string>& value) {
  return value ? TextArg(*value) : TextArg("");
}

}  // namespace

// Self-copy returns early, because each setter would otherwise overwrite a field while reading it.
void LoginData::set(const LoginData& other) {
  if (this == &other) return;
  setSessionId(orEmpty(other.sessionId_));
  setAccountId(orEmpty(other.accountId_));
  setLoginId(orEmpty(other.loginId_));
  setNickname(orEmpty(other.nickname_));
  setEmail(orEmpty(other.email_));
  registration_ = other.registration_;
  authority_ = other.authority_;
  userStatus_ = other.userStatus_;
}

int LoginData::copy(LoginData* destination, const LoginData* source) {
  if (!destination || !source) {
    TESSARA_LOG_ERROR("copy", Code::kBadArgument);
    return Code::kBadArgument;
  }
  if (destination != source) *destination = *source;
  return Code::kOk;
}

// Unlike set() with an empty record, this leaves the texts null rather than empty.
void LoginData::removeAll() {
  sessionId_.reset();
  accountId_.reset();
  loginId_.reset();
  nickname_.reset();
  email_.reset();
  registration_ = 0;
  authority_ = 0;
  userStatus_ = 0;
}
