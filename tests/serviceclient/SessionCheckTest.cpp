#include <gtest/gtest.h>

#include "records/LoginData.h"
#include "serviceclient/SessionCheck.h"
#include "support/FakeAccountService.h"

namespace {

TEST(SessionCheckTest, AnExpiredSessionIsRenewedWithTheSavedSignIn) {
  struct Case {
    const char* name;
    std::string session;
    int sessionCode;  // forced answer of the check; 0: the fake decides
    std::string password;
    bool valid;
    bool again;
    int logins;
  } cases[] = {
      {"valid", "session-1", 0, "pw", true, false, 0},
      {"expired, signed in again", "old", 0, "pw", true, true, 1},
      {"expired, sign-in refused", "old", 0, "wrong", false, false, 1},
      {"service unreachable", "session-1", 1301, "pw", false, false, 0},
      {"no session", "", 0, "pw", false, false, 0},
  };
  for (const Case& c : cases) {
    FakeAccountService service;
    service.sessionCode = c.sessionCode;
    LoginData fresh;
    bool again = true;
    EXPECT_EQ(SessionCheck::checkLogin(service, c.session, "demo", c.password, fresh, again),
              c.valid)
        << c.name;
    EXPECT_EQ(again, c.again) << c.name;
    EXPECT_EQ(service.logins, c.logins) << c.name;
    if (c.again) {
      ASSERT_TRUE(fresh.getSessionId()) << c.name;
      EXPECT_EQ(*fresh.getSessionId(), "session-1");
    }
  }
}

}  // namespace
