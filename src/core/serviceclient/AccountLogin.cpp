/*
 * Signs in through the service and then accepts only a fully registered account whose id can name
 * one folder in the data directory.
 */
#include "serviceclient/AccountLogin.h"

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "records/LoginData.h"
#include "serviceclient/AccountService.h"

namespace AccountLogin {

int login(AccountService& service, LoginData& session, const std::string& loginId,
          const std::string& password) {
  const int rc = service.login(session, loginId, password);
  if (rc != 0) return rc;
  // On a provisional account, the session keeps what the service's login filled in.
  if (session.getRegistration() != '1') {
    TESSARA_LOG_ERROR("login", kProvisional);
    return kProvisional;
  }
  // A missing account id reads as empty, which isFolderName rejects.
  const std::string accountId = session.getAccountId().value_or("");
  if (!isFolderName(accountId)) {
    // Saved, it would put the account's files outside its own folder.
    Log2::writeErrorLog(__FILE__, "login", __LINE__, Error::getErrorMessage(kBadAccountId),
                        loginId.c_str(), "accountId", accountId.c_str());
    // The session is emptied so that the rejected id is not kept or used afterward.
    session.removeAll();
    return kBadAccountId;
  }
  return 0;
}

bool isFolderName(const std::string& id) {
  // Sizes are in bytes, so 32 can be fewer characters in a multibyte encoding.
  return !id.empty() && id.size() <= 32 && id != "." && id != ".." &&
         id.find('/') == std::string::npos && id.find('\0') == std::string::npos;
}

}  // namespace AccountLogin
