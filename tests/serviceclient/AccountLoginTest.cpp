#include "serviceclient/AccountLogin.h"

#include <gtest/gtest.h>

#include "records/LoginData.h"
#include "support/FakeAccountService.h"
#include "support/LibsFakes.h"

namespace {

TEST(AccountLogin, RegistrationDecides) {
  libs_test::TempDir dir;  // the log goes here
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

}  // namespace
