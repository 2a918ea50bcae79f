/*
 * Tests AccountLogin::login against a fake account service. The registration flag, the password
 * and the service's login code decide the returned code. An account id that cannot serve as a
 * folder name is refused, and the session is left without an account id.
 */
#include "serviceclient/AccountLogin.h"

#include <gtest/gtest.h>

#include "foundation/Error.h"
#include "records/LoginData.h"
#include "support/FakeAccountService.h"
#include "support/LibsFakes.h"

namespace {

TEST(AccountLogin, RegistrationDecides) {
  libs_test::TempDir dir;  // the log goes here
  // Both '0' and an unset registration give 8003. A non-zero loginCode from the service comes back
  // unchanged.
  struct Case {
    char registration;
    int loginCode;
    const char* password;
    int code;
  } cases[] = {{'1', 0, "pw", 0},
               {'0', 0, "pw", 8003},
               {0, 0, "pw", 8003},
               {'1', 0, "bad", 8002},
               {'1', 1301, "pw", 1301}};
  for (const auto& c : cases) {
    FakeAccountService service;
    service.registration = c.registration;
    service.loginCode = c.loginCode;
    LoginData session;
    EXPECT_EQ(AccountLogin::login(service, session, "demo", c.password), c.code)
        << c.registration << " " << c.password;
    if (c.code == 0) {
      EXPECT_EQ(session.getSessionId(), "session-1");
    }
  }
}

// 32 characters pass and 33 fail. The NUL case needs the length argument, or the string would end
// after 'a'.
TEST(AccountLogin, AnAccountIdThatCannotBeAFolderNameIsRefused) {
  libs_test::TempDir dir;
  const struct {
    std::string id;
    int code;
  } cases[] = {
      {"acct-1", 0},
      {std::string(32, 'a'), 0},
      {"", 9017},
      {".", 9017},
      {"..", 9017},
      {"a/b", 9017},
      {"/abs", 9017},
      {std::string("a\0b", 3), 9017},
      {std::string(33, 'a'), 9017},
  };
  for (const auto& c : cases) {
    FakeAccountService service;
    service.accountId = c.id;
    LoginData session;
    EXPECT_EQ(AccountLogin::login(service, session, "demo", "pw"), c.code) << c.id;
    // Nothing of a refused sign-in is left for a caller to save.
    EXPECT_EQ(session.getAccountId().has_value(), c.code == 0) << c.id;
  }
  EXPECT_NE(std::string(Error::getErrorMessage(9017)), "");
}

}  // namespace
