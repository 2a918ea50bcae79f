/*
 * Exercises the test server over HTTP, along with the servertext helpers. With load-balancer
 * cookies on, every answer sets both cookies, and /lb-check reports how many requests brought them
 * back. Without that option, the version document, the installer it names and the HTML pages are
 * served, and /lb-check does not exist.
 */
#include "ServerFixture.h"
#include "server/ServerText.h"

namespace {
class CookieTest : public ServerFixture {
 protected:
  // This hook turns on the cookie option for the server this fixture runs.
  void configure(ServiceOptions& options) override { options.lbCookies = true; }
};

// Returns the text after "name=" up to the first ';' of the matching Set-Cookie header. With no
// ';', find gives npos and substr takes the rest. Returns empty when no header matches.
std::string cookieValue(const Answer& a, const std::string& name) {
  for (auto [it, end] = a.headers.equal_range("Set-Cookie"); it != end; ++it) {
    const std::string& v = it->second;
    if (v.rfind(name + "=", 0) == 0)
      return v.substr(name.size() + 1, v.find(';') - name.size() - 1);
  }
  return {};
}

// The first request carries no cookie, the second carries both, and the third carries only one.
// That yields returned=1 and missing=2.
TEST_F(CookieTest, EveryAnswerSetsBothCookiesAndReturnsAreCounted) {
  Answer a = get("/service/orb/login", "");
  std::string awselb = cookieValue(a, "AWSELB");
  std::string hash = cookieValue(a, "HASH_AWSELB");
  EXPECT_EQ(awselb.size(), 138u);
  EXPECT_EQ(hash.size(), 40u);
  bool maxAge = false;
  for (auto [it, end] = a.headers.equal_range("Set-Cookie"); it != end; ++it) {
    maxAge = it->second.find("MAX-AGE=3600") != std::string::npos;
    // A comma inside any Set-Cookie value fails the test.
    EXPECT_EQ(it->second.find(','), std::string::npos);
  }
  EXPECT_TRUE(maxAge);
  get("/service/orb/login", "", {{"Cookie", "AWSELB=" + awselb + "; HASH_AWSELB=" + hash}});
  get("/service/orb/login", "", {{"Cookie", "AWSELB=" + awselb}});
  Answer check = get("/lb-check", "");
  EXPECT_EQ(check.body, "returned=1 missing=2\n");
  // A later answer keeps setting the same AWSELB value.
  EXPECT_EQ(cookieValue(get("/signup", ""), "AWSELB"), awselb);
}

using WebTest = ServerFixture;

// download_url must point back to this server and port, and the path after that prefix must fetch
// a non-empty installer.
TEST_F(WebTest, VersionDocumentNamesAnInstallerThatCanBeFetched) {
  Answer v = get("/download/pc_version_linux.xml", "");
  ASSERT_EQ(v.status, 200);
  EXPECT_EQ(v.element("version"), "1.0.5.0");
  std::string url = v.element("download_url");
  std::string prefix = "https://127.0.0.1:" + std::to_string(m_port);
  ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
  EXPECT_EQ(v.element("download_port"), std::to_string(m_port));
  Answer installer = get(url.substr(prefix.size()), "");
  EXPECT_EQ(installer.status, 200);
  EXPECT_FALSE(installer.body.empty());
  for (const char* page : {"/download", "/signup", "/password", "/provisional"}) {
    Answer p = get(page, "");
    EXPECT_EQ(p.status, 200) << page;
    EXPECT_NE(p.header("Content-Type").find("text/html"), std::string::npos);
  }
  EXPECT_EQ(get("/lb-check", "").status, 404) << "only with load-balancer cookies";
}

TEST(ServerTextTest, EscapesTheFiveCharactersTheClientDecodes) {
  EXPECT_EQ(servertext::xmlEscape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&#039;f");
  EXPECT_EQ(servertext::xmlEscape("写真"), "写真");
  EXPECT_EQ(servertext::digitsOnly("2024/01/02 03:04:05"), "20240102030405");
  EXPECT_EQ(servertext::sizeText(1023), "1023B");
  // 1536 / 1024 = 1.5, so the size is shown with one decimal. Values below 1024 stay in bytes.
  EXPECT_EQ(servertext::sizeText(1536), "1.5KB");
  // 32 random bytes become 64 hex characters, two per byte.
  EXPECT_EQ(servertext::randomHex(32).size(), 64u);
  int64_t v = 0;
  // parseInt refuses empty text, a sign and trailing characters. On success it stores the value in
  // v.
  EXPECT_FALSE(servertext::parseInt("", v));
  EXPECT_FALSE(servertext::parseInt("-1", v));
  EXPECT_FALSE(servertext::parseInt("12x", v));
  EXPECT_TRUE(servertext::parseInt("2097152", v));
  EXPECT_EQ(v, 2097152);
}
}  // namespace
