/*
 * Signs a command in with the login saved by `login` and keeps the account file in step with the
 * account the service reports. Also reads a password as a single line from a stream.
 */
#include "cli/CliSession.h"

#include "cli/CliContext.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "serviceclient/AccountLogin.h"
#include "serviceclient/AccountService.h"
#include "settings/LoginSettings.h"

namespace CliSession {

int signInSaved(CliContext& context, AccountService& service, LoginData& session) {
  LoginSettings settings(context.secrets());
  int rc = settings.load();
  // A load failure returns its own code without setting a failure text.
  if (rc != 0) return rc;
  // Either part missing counts as no saved login, and the user is pointed at `login`.
  if (settings.getUsername().empty() || settings.getPassword().empty()) {
    context.output().setFailureText(
        "not signed in: run 'tessara-cli login LOGIN_ID --password-stdin' first");
    return 8002;
  }
  rc = AccountLogin::login(service, session, settings.getUsername(), settings.getPassword());
  // Only a successful sign-in that carries an account id touches the file, and the writeAccount
  // result is ignored, so a failed write does not fail the command.
  if (rc == 0 && session.getAccountId()) {
    // Another account may have been signed in from the desktop since.
    std::string accountId, loginId;
    if (context.readAccount(accountId, loginId) != 0 || accountId != *session.getAccountId()) {
      context.writeAccount(*session.getAccountId(), settings.getUsername());
    }
  }
  return rc;
}

std::string readPasswordLine(std::istream& in) {
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

}  // namespace CliSession
