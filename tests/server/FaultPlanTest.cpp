/*
 * Tests a fault plan: lines of the form METHOD PATH WHEN ACTION, read by parse and consulted on
 * each request by next, and a server that is given such a plan through its options. Parse errors
 * name the line by its number, with comment and blank lines counted. Each rule counts its own
 * matching requests. WHEN picks the Nth match, the Nth and all later ones ("2+"), or every match
 * ("*"). The actions seen here are a status with an optional error code, drop, and delay in
 * milliseconds. In the server, an injected status or drop replaces one answer, and the requests
 * after it are served as usual.
 */
#include "server/FaultPlan.h"

#include "ServerFixture.h"

namespace {
TEST(FaultPlanTest, RefusesMalformedLinesNamingThem) {
  const char* bad[] = {
      "GET /a",                 // too short
      "GET a 1 drop",           // path without slash
      "GET /a x drop",          // bad WHEN
      "GET /a 0 drop",          // N counts from 1
      "GET /a 1 status 99",     // not an HTTP status
      "GET /a 1 status 409 x",  // bad code
      "GET /a 1 delay",         // missing ms
      "GET /a 1 explode",       // unknown action
      "GET /a 1 drop now",      // extra word
  };
  for (const char* line : bad) {
    FaultPlan plan;
    std::string error;
    EXPECT_FALSE(plan.parse(std::string("# ok\n\n") + line, error)) << line;
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
  }
}

TEST(FaultPlanTest, CountsMatchingRequestsPerRule) {
  FaultPlan plan;
  std::string error;
  ASSERT_TRUE(
      plan.parse("POST /service/orb/autobackup/*/upload 3 status 409 13  # third part fails\n"
                 "GET /service/orb/login 2+ drop\n"
                 "* /service/orb/usage * delay 5\n",
                 error))
      << error;
  // The rule's WHEN is "3", and the fourth request gets nothing, so N means exactly the Nth match,
  // not the Nth onwards. The "*" in the path matches the "abc" segment.
  for (int i = 1; i <= 4; ++i) {
    FaultAction a = plan.next("POST", "/service/orb/autobackup/abc/upload");
    EXPECT_EQ(a.status, i == 3 ? 409 : 0) << i;
    EXPECT_EQ(a.errorCode, i == 3 ? 13 : 0) << i;
  }
  // A different last path segment does not match the upload rule.
  EXPECT_EQ(plan.next("POST", "/service/orb/autobackup/abc/end").status, 0);
  // For "2+", the first GET passes and the second and third are dropped. A POST to the same path
  // does not match, because the rule names GET.
  EXPECT_FALSE(plan.next("GET", "/service/orb/login").drop);
  EXPECT_TRUE(plan.next("GET", "/service/orb/login").drop);
  EXPECT_TRUE(plan.next("GET", "/service/orb/login").drop);
  EXPECT_FALSE(plan.next("POST", "/service/orb/login").drop);
  // A method of "*" matches both GET and DELETE.
  EXPECT_EQ(plan.next("GET", "/service/orb/usage").delayMs, 5);
  EXPECT_EQ(plan.next("DELETE", "/service/orb/usage").delayMs, 5);
}

class FaultServerTest : public ServerFixture {
 protected:
  void configure(ServiceOptions& options) override {
    options.faultPlan =
        "GET /service/orb/login 2 status 401 3\n"
        "GET /service/orb/usage 1 drop\n";
  }
};

TEST_F(FaultServerTest, InjectsStatusAndDropAndThenServesNormally) {
  addUser("alice");
  std::string session = login("alice");
  // Of the three GETs of the login path, only the second gets 401 with error code 3, and the third
  // is answered normally again.
  EXPECT_EQ(get("/service/orb/login", session).status, 200);
  Answer injected = get("/service/orb/login", session);
  EXPECT_EQ(injected.status, 401);
  EXPECT_EQ(injected.errorCode, 3);
  EXPECT_EQ(get("/service/orb/login", session).status, 200);
  // The fixture's get reports -1 when no answer comes back, so the first usage request is dropped
  // and the second is served.
  EXPECT_EQ(get("/service/orb/usage", session).status, -1) << "connection dropped";
  EXPECT_EQ(get("/service/orb/usage", session).status, 200);
}
}  // namespace
