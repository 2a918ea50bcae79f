/*
 * Asks the service whether a session still holds and, only on the expired-session code, signs in
 * again with the stored credentials; any other failure or a failed sign-in gives false.
 */
#include "serviceclient/SessionCheck.h"

#include "foundation/Error.h"
#include "records/LoginData.h"
#include "serviceclient/AccountService.h"

namespace SessionCheck {
namespace {
constexpr int kSessionExpired = 9997;
}  // namespace

bool checkLogin(AccountService& service, const std::string& sessionId, const std::string& loginId,
                const std::string& password, LoginData& fresh, bool& signedInAgain) {
  // Cleared first so every early return leaves it false.
  signedInAgain = false;
  if (sessionId.empty()) return false;
  const int rc = service.checkSession(sessionId);
  if (rc == Code::kOk) return true;
  if (rc != kSessionExpired) return false;
  if (service.login(fresh, loginId, password) != Code::kOk) return false;
  signedInAgain = true;
  return true;
}

}  // namespace SessionCheck
