#pragma once
#include <string>

class AccountService;
class LoginData;

// Signing in as both front ends do it: the service's login, then the account's registration.
namespace AccountLogin {

// The account is only provisionally registered: the user finishes the registration on the
// service's web page first.
inline constexpr int kProvisional = 8003;
// The service sent an account id that cannot name the account's folder in the data directory.
inline constexpr int kBadAccountId = 9017;

// True when `id` can name one folder: not empty, not "." or "..", no "/" or NUL, at most 32
// bytes (the settings keep 32).
bool isFolderName(const std::string& id);

// Signs in and fills `session`. 0; kProvisional (logged) when the registration flag is not
// '1'; kBadAccountId (logged, `session` emptied) for an account id that is no folder name; or
// the login's code. Blocks on the service: call it from a worker.
int login(AccountService& service, LoginData& session, const std::string& loginId,
          const std::string& password);

}  // namespace AccountLogin
