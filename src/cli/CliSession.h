#pragma once
#include <istream>
#include <string>

#include "records/LoginData.h"

class CliContext;
class AccountService;

// Signing in for one command. The CLI keeps no session between commands: each command that
// needs the service signs in with the saved login settings (login id in the file, password in
// the Secret Service or, without one, scrambled in the file).
namespace CliSession {

// Signs in with the saved login settings (AccountLogin: 8003 for a provisional account). A missing
// saved login sets the output's failure text and returns 8002.
int signInSaved(CliContext& context, AccountService& service, LoginData& session);

// The first line of `in` without its line ending.
std::string readPasswordLine(std::istream& in);

}  // namespace CliSession
