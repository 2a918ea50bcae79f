/*
 * Tests login, session lifetime, refusals, password-guess throttling and operator messages through
 * the fixture's in-process server. setFlag writes account flags straight into the database while
 * the server runs, and the next request sees the change.
 */
#include "ServerFixture.h"
#include "server/AccountStore.h"
#include "server/MessageStore.h"
#include "server/Schema.h"

namespace {
class SessionTest : public ServerFixture {
 protected:
  // The column name is passed to AccountStore as given, and the handle closes when the function
  // returns.
  void setFlag(const std::string& login, const char* column, bool value) {
    Database db((m_dir.path() / "data" / "tessara.db").string());
    ASSERT_TRUE(AccountStore(db).setFlag(login, column, value));
  }
};

TEST_F(SessionTest, LoginAnswersSessionHeaderAndAccountDocument) {
  addUser("alice");
  Answer a = post("/service/orb/login", "", "login_id=alice&password=pw-alice");
  ASSERT_EQ(a.status, 200);
  std::string session = a.header("X-ORB-Session-id");
  EXPECT_EQ(session.size(), 64u);
  // A session id is 64 lowercase hex characters.
  EXPECT_EQ(session.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(a.element("login_id"), "alice");
  EXPECT_EQ(a.element("registration"), "1");
  EXPECT_EQ(a.element("account_id").size(), 32u);
  EXPECT_NE(login("alice"), session) << "every login gets a new session";
}

TEST_F(SessionTest, PercentEncodedLoginIdAndPasswordAreDecoded) {
  {
    Database db((m_dir.path() / "data" / "tessara.db").string());
    // Stored raw, while the request below carries the same bytes percent-encoded.
    ASSERT_TRUE(AccountStore(db).add("a&b=c d", "p%+ 写&"));
  }
  // As the client encodes them: every unsafe byte as %XX, a space as %20, never "+".
  Answer a =
      post("/service/orb/login", "", "login_id=a%26b%3Dc%20d&password=p%25%2B%20%E5%86%99%26");
  EXPECT_EQ(a.status, 200) << a.body;
  // The login id comes back XML-escaped, with & written as &amp;.
  EXPECT_EQ(a.element("login_id"), "a&amp;b=c d");
}

TEST_F(SessionTest, LoginRefusals) {
  addUser("alice");
  struct Case {
    const char* body;
    int errorCode;
  } cases[] = {
      {"login_id=alice&password=wrong", 5},
      {"login_id=nobody&password=pw-alice", 5},
      {"login_id=alice&password=", 5},
      {"password=pw-alice", 5},
  };
  for (auto& c : cases) {
    Answer a = post("/service/orb/login", "", c.body);
    EXPECT_EQ(a.status, 409) << c.body;
    EXPECT_EQ(a.errorCode, c.errorCode) << c.body;
    EXPECT_EQ(a.header("X-ORB-Session-id"), "") << c.body;
  }
}

TEST_F(SessionTest, SuspendedAccountIsRefusedAtLoginAndEverywhereElse) {
  addUser("alice");
  std::string session = login("alice");
  // After suspension a new login gets code 30, while the session opened earlier gets 31 on every
  // path.
  setFlag("alice", "suspended", true);
  Answer a = post("/service/orb/login", "", "login_id=alice&password=pw-alice");
  EXPECT_EQ(a.status, 409);
  EXPECT_EQ(a.errorCode, 30);
  for (const char* path :
       {"/service/orb/login", "/service/orb/usage", "/service/orb/folder/list"}) {
    Answer b = get(path, session);
    EXPECT_EQ(b.status, 409) << path;
    EXPECT_EQ(b.errorCode, 31) << path;
  }
  setFlag("alice", "suspended", false);
  // Clearing the flag revives that same session, so suspension does not end it.
  EXPECT_EQ(get("/service/orb/login", session).status, 200);
}

TEST_F(SessionTest, ProvisionalAccountAnswersRegistrationOtherThanOne) {
  addUser("bob");
  setFlag("bob", "provisional", true);
  Answer a = post("/service/orb/login", "", "login_id=bob&password=pw-bob");
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.element("registration"), "0");
}

TEST_F(SessionTest, SessionCheckExpiresAfterIdleTimeAndLogoutEndsIt) {
  addUser("alice");
  std::string session = login("alice");
  EXPECT_EQ(get("/service/orb/login", session).status, 200);
  m_now += 600;  // exactly the idle time: still valid, and the use restarts the timer
  EXPECT_EQ(get("/service/orb/login", session).status, 200);
  // 601 seconds after the restarted timer is past the 600-second idle limit set in SetUp.
  m_now += 601;
  Answer expired = get("/service/orb/login", session);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.errorCode, 3);

  std::string second = login("alice");
  // DELETE on the login path ends the session at once.
  EXPECT_EQ(del("/service/orb/login", second).status, 200);
  Answer after = get("/service/orb/login", second);
  EXPECT_EQ(after.status, 401);
  EXPECT_EQ(after.errorCode, 3);
}

TEST_F(SessionTest, UnknownOrMissingSessionIsRefused) {
  // No session header, an unknown id of the right length and a malformed id are all refused the
  // same way.
  for (const std::string& session : {std::string(), std::string(64, 'a'), std::string("x")}) {
    Answer a = get("/service/orb/login", session);
    EXPECT_EQ(a.status, 401);
    EXPECT_EQ(a.errorCode, 3);
  }
}

TEST_F(SessionTest, FixedHeadersAreRequired) {
  addUser("alice");
  httplib::Headers noCompany = {{"X-ORB-Service-id", "q7tm2vd9kx4rw8ny3bz6hc5pj1fsa0le"}};
  httplib::Headers wrongService = {{"X-ORB-Company-id", "qel-pc"}, {"X-ORB-Service-id", "other"}};
  // raw skips clientHeaders, so the fixed headers can be missing or wrong; both cases give 403
  // with code 2.
  for (auto& h : {noCompany, wrongService}) {
    Answer a = raw("POST", "/service/orb/login", h, "login_id=alice&password=pw-alice",
                   "application/x-www-form-urlencoded");
    EXPECT_EQ(a.status, 403) << a.body;
    EXPECT_EQ(a.errorCode, 2) << a.body;
  }
}

TEST_F(SessionTest, UnknownPathsAnswer404AndOversizedBodies413) {
  addUser("alice");
  std::string session = login("alice");
  Answer unknown = get("/service/orb/nothing", session);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(get("/elsewhere", "").status, 404);
  // 2 MiB plus 70 KiB is over the body limit and is refused with 413.
  std::string big(2 * 1024 * 1024 + 70 * 1024, 'x');
  Answer tooBig = post("/service/orb/login", "", big);
  EXPECT_EQ(tooBig.status, 413);
}

TEST_F(SessionTest, PasswordGuessingIsSlowedDownAndTheRightPasswordWorksAfterTheDelay) {
  addUser("alice");
  std::vector<int> statuses;
  for (int i = 0; i < 40; ++i) {
    Answer a = post("/service/orb/login", "", "login_id=alice&password=guess" + std::to_string(i));
    statuses.push_back(a.status);
    if (a.status == 429) {
      EXPECT_EQ(a.errorCode, 6);
      EXPECT_EQ(a.header("Retry-After"), "1");
    }
  }
  // Three wrong passwords get 409. From the fourth attempt on, each gets 429 with code 6 and
  // Retry-After 1, because the fake clock never moves.
  std::vector<int> expected(40, 429);
  expected[0] = expected[1] = expected[2] = 409;
  EXPECT_EQ(statuses, expected);
  // Even the right password is refused until the clock moves on by one second.
  Answer tooSoon = post("/service/orb/login", "", "login_id=alice&password=pw-alice");
  EXPECT_EQ(tooSoon.status, 429);
  m_now += 1;
  EXPECT_EQ(login("alice").size(), 64u);
}

TEST_F(SessionTest, KeepAliveServesManyRequestsOnOneConnection) {
  addUser("alice");
  std::string session = login("alice");
  // All fifty requests go through the one keep-alive client from SetUp.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(get("/service/orb/login", session).status, 200);
}

TEST_F(SessionTest, MessagesListTheOperatorsMessagesInTheirPeriod) {
  addUser("alice");
  std::string session = login("alice");
  {
    Database db((m_dir.path() / "data" / "tessara.db").string());
    MessageStore store(db);
    Message m;
    // Characters that are special in XML check the escaping of each field in the answer.
    m.title = "メンテナンス <お知らせ>";
    m.contents = "A & B";
    m.url = "https://example.org/?a=1&b=2";
    m.imageWidth = 300;
    m.imageHeight = 200;
    m.next = true;
    m.area = "large";
    store.add(m);
    Message old = m;
    old.title = "expired";
    // An end time in the past leaves this copy out, so the count is 1.
    old.endAt = "20000101000000";
    store.add(old);
  }
  // device=1 is refused with 400, while device=2 gets the list.
  EXPECT_EQ(get("/service/orb/messages?device=1", session).status, 400);
  Answer a = get("/service/orb/messages?device=2", session);
  ASSERT_EQ(a.status, 200);
  EXPECT_NE(a.body.find("<messages count=\"1\">"), std::string::npos);
  EXPECT_EQ(a.element("title"), "メンテナンス &lt;お知らせ&gt;");
  EXPECT_EQ(a.element("contents"), "A &amp; B");
  EXPECT_EQ(a.element("url"), "https://example.org/?a=1&amp;b=2");
  EXPECT_EQ(a.element("image_width"), "300");
  EXPECT_EQ(a.element("next"), "1");
  EXPECT_EQ(a.element("area"), "large");
}
}  // namespace
