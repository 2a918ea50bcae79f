#pragma once
#include <string>

class AccountService;
class LoginData;

// Signing in as both front ends do it: the service's login, then the account's registration.
namespace AccountLogin {

// The account is only provisionally registered: the user finishes the registration on the
// service's web page first.
inline constexpr int kProvisional = 8003;

// Signs in and fills `session`. 0; kProvisional (logged) when the registration flag is not
// '1'; or the login's code. Blocks on the service: call it from a worker.
int login(AccountService& service, LoginData& session, const std::string& loginId,
          const std::string& password);

}  // namespace AccountLogin
