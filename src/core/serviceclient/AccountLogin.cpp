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
  if (session.getRegistration() != '1') {
    TESSARA_LOG_ERROR("login", kProvisional);
    return kProvisional;
  }
  return 0;
}

}  // namespace AccountLogin
