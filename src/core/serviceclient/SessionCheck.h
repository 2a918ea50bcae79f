#pragma once
#include <string>

class AccountService;
class LoginData;

// Whether the signed-in session still holds, asked of the service. A session the service has
// let expire (9997) is renewed with the saved login id and password. Blocks on the service:
// call it from a worker thread.
namespace SessionCheck {

// True when `sessionId` is valid, or when it had expired and signing in again with
// `loginId`/`password` succeeded; `fresh` then holds the new session and `signedInAgain` is
// set. False for an empty session id and for any other failure.
bool checkLogin(AccountService& service, const std::string& sessionId, const std::string& loginId,
                const std::string& password, LoginData& fresh, bool& signedInAgain);

}  // namespace SessionCheck
