#pragma once
#include <istream>
#include <string>

class CliContext;
class AccountService;

// login, logout and the first-run step 1 (`setup --to-folder`). REQUIRES: context prepared
// and the instance lock held.
namespace AccountCommands {

// Signs in with the password read from `passwordIn` and saves the login settings as the login
// window does; records the account for the offline commands.
int login(CliContext& context, AccountService& service, const std::string& loginId,
          std::istream& passwordIn);
// Forgets the saved login (id, password, recorded account); settings and histories stay.
int logout(CliContext& context);
// Creates (or finds) the destination folder on the service and stores its id.
int setupToFolder(CliContext& context, AccountService& service, const std::string& folderName);

}  // namespace AccountCommands
