/*
 * Tests CookieData, which keeps the AWSELB and HASH_AWSELB cookies with their expiry times in a
 * binary file in the working directory. For each cookie the file holds a big-endian 4-byte length,
 * the text, then a big-endian 4-byte expiry. Each set call rewrites the whole file, and load, the
 * getters and getCookieHeader read it back. The fixture fixes the process clock, so expiry = now +
 * lifetime is exact. The tests also cover damaged files, value cutting, Set-Cookie parsing, and
 * concurrent stores from threads and processes.
 */
#include "serviceclient/CookieData.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"

namespace {

// Builds the big-endian 4-byte form the file uses. For example, 300 gives bytes 00 00 01 2C.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
// A length-prefixed string as one cookie's text is stored: "a1" becomes 00 00 00 02 'a' '1'.
std::string text(const std::string& s) { return be32(static_cast<std::uint32_t>(s.size())) + s; }

// 138 and 40 are the longest AWSELB and HASH_AWSELB values that are kept. The damaged-file cases
// use 139 and 41 to exceed them.
const std::string kAwselb(138, 'A');
const std::string kHash(40, 'h');
constexpr long long kNow = 1'700'000'000;

// Works in its own directory (the cookie file lives in the working directory) with a clock
// fixed at kNow.
class CookieDataTest : public ::testing::Test {
 protected:
  // The old working directory is saved before chdir so that TearDown can return to it. The fixed
  // clock is installed last, so every store in the test sees kNow.
  void SetUp() override {
    char pattern[] = "/tmp/tessara-cookie-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    clock_.set(kNow);
    Clock::setProcess(&clock_);
  }
  // The fixed clock is detached before the directory goes, so nothing later in the process reads
  // the fixture's clock.
  void TearDown() override {
    Clock::setProcess(nullptr);
    EXPECT_EQ(::chdir(oldCwd_.c_str()), 0);
    std::filesystem::remove_all(dir_);
  }
  std::string filePath() const { return dir_ + "/ORBCookieData.dat"; }
  std::string readFile() const {
    std::ifstream in(filePath(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void writeFile(const std::string& bytes) const {
    std::ofstream(filePath(), std::ios::binary) << bytes;
  }
  // Each getter seeds its output with "stale", so an empty result proves the getter cleared it
  // rather than leaving it untouched.
  static std::string awselb() {
    std::string out = "stale";
    EXPECT_EQ(CookieData::getAwselb(out), 0);
    return out;
  }
  static std::string hash() {
    std::string out = "stale";
    EXPECT_EQ(CookieData::getHashAwselb(out), 0);
    return out;
  }
  static std::string header() {
    std::string out = "stale";
    EXPECT_EQ(CookieData::getCookieHeader(out), 0);
    return out;
  }

  std::string dir_;
  std::string oldCwd_;
  FixedClock clock_;
};

TEST_F(CookieDataTest, FileLayoutMatchesHandMadeBytes) {
  ASSERT_EQ(CookieData::setAwselb(kAwselb, 300), 0);
  ASSERT_EQ(CookieData::setHashAwselb(kHash, 60), 0);
  // Rebuilt by hand: 138 A's with expiry kNow+300, then 40 h's with expiry kNow+60.
  const std::string expected = text(kAwselb) + be32(kNow + 300) + text(kHash) + be32(kNow + 60);
  EXPECT_EQ(readFile(), expected);
  // 4 + 138 + 4 + 4 + 40 + 4 = 194 bytes, with nothing before or after the record.
  EXPECT_EQ(readFile().size(), 4 + 138 + 4 + 4 + 40 + 4u);
  // A finished save leaves no side files behind in the working directory.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/ORBCookieData.old"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/ORBCookieData.tmp"));

  // And back: an expiry with the top bit set is read as the unsigned time it was written as.
  writeFile(text("a1") + be32(0x80000001u) + text("") + be32(0));
  S_COOKIE_DATA data;
  ASSERT_EQ(CookieData::load(data), 0);
  EXPECT_EQ(data.awselb, "a1");
  EXPECT_EQ(data.awselbExpiry, 0x80000001LL);
  EXPECT_EQ(data.hashAwselb, "");
  EXPECT_EQ(data.hashAwselbExpiry, 0);
}

TEST_F(CookieDataTest, ExpiryBoundary) {
  struct Case {
    long long lifetime;
    long long advance;  // seconds the clock moves on after storing
    bool sent;
  } cases[] = {
      {60, 0, true},   {60, 59, true}, {60, 60, true},  // expiry equal to now is still sent
      {60, 61, false}, {0, 0, false},  {-5, 0, false},  // no lifetime: never sent
      {1, 1, true},    {1, 2, false},
  };
  for (const auto& c : cases) {
    // The clock is reset before each store, so every case starts from the same expiry base.
    clock_.set(kNow);
    ASSERT_EQ(CookieData::setAwselb("v", c.lifetime), 0);
    ASSERT_EQ(CookieData::setHashAwselb("w", c.lifetime), 0);
    clock_.set(kNow + c.advance);
    EXPECT_EQ(awselb(), c.sent ? "v" : "") << c.lifetime << "+" << c.advance;
    EXPECT_EQ(hash(), c.sent ? "w" : "") << c.lifetime << "+" << c.advance;
    // The header needs both cookies live and joins them with "; ".
    EXPECT_EQ(header(), c.sent ? "AWSELB=v; HASH_AWSELB=w" : "");
  }
}

TEST_F(CookieDataTest, SettingOneCookieKeepsTheOther) {
  ASSERT_EQ(CookieData::setAwselb(kAwselb, 100), 0);
  ASSERT_EQ(CookieData::setHashAwselb(kHash, 200), 0);
  clock_.set(kNow + 50);
  ASSERT_EQ(CookieData::setAwselb("new", 10), 0);
  S_COOKIE_DATA data;
  ASSERT_EQ(CookieData::load(data), 0);
  EXPECT_EQ(data.awselb, "new");
  // The new lifetime counts from the moved clock: kNow+50 plus 10 gives kNow+60.
  EXPECT_EQ(data.awselbExpiry, kNow + 60);
  EXPECT_EQ(data.hashAwselb, kHash);
  EXPECT_EQ(data.hashAwselbExpiry, kNow + 200);

  // A null value clears only that cookie, text and expiry.
  ASSERT_EQ(CookieData::setHashAwselb(static_cast<const char*>(nullptr), 500), 0);
  ASSERT_EQ(CookieData::load(data), 0);
  EXPECT_EQ(data.hashAwselb, "");
  EXPECT_EQ(data.hashAwselbExpiry, 0);
  EXPECT_EQ(data.awselb, "new");
  // The header is empty unless both cookies are present.
  EXPECT_EQ(header(), "");  // one cookie alone is never sent
}

TEST_F(CookieDataTest, NoFileMeansNoCookies) {
  EXPECT_EQ(awselb(), "");
  EXPECT_EQ(hash(), "");
  EXPECT_EQ(header(), "");
  S_COOKIE_DATA data;
  data.awselb = "x";
  // Load on a missing file succeeds, clears the previous contents of data, and creates no file.
  EXPECT_EQ(CookieData::load(data), 0);
  EXPECT_EQ(data.awselb, "");
  EXPECT_FALSE(std::filesystem::exists(filePath()));
}

TEST_F(CookieDataTest, DamagedFilesReadAsNoCookiesAndAreRepaired) {
  const std::string good = text("abc") + be32(kNow + 9) + text("def") + be32(kNow + 9);
  // Each case is a file that load cannot read as one whole record, from empty and truncated
  // lengths to lengths past the width limits or past the end.
  const std::string cases[] = {
      "",
      std::string("\x00\x00", 2),
      be32(139) + std::string(139, 'a') + be32(0) + text("") + be32(0),   // awselb too long
      text("abc") + be32(0) + be32(41) + std::string(41, 'b') + be32(0),  // hash too long
      be32(0xFFFFFFFFu) + "abc",                                          // negative length
      be32(100) + "abc",                                                  // claims more
      good.substr(0, good.size() - 1),                                    // cut short
  };
  for (const auto& bytes : cases) {
    writeFile(bytes);
    S_COOKIE_DATA data;
    EXPECT_EQ(CookieData::load(data), 0) << bytes.size();
    EXPECT_EQ(data.awselb, "");
    EXPECT_EQ(data.hashAwselb, "");
    EXPECT_EQ(header(), "");
  }
  // Storing a cookie writes a sound file again.
  ASSERT_EQ(CookieData::setAwselb("x", 5), 0);
  // After a damaged file, the store writes a fresh record: "x" with kNow+5, then an empty hash
  // with a zero expiry.
  EXPECT_EQ(readFile(), text("x") + be32(kNow + 5) + text("") + be32(0));

  // Bytes after the record are ignored.
  writeFile(good + "trailing");
  // Only the leading record counts, so the extra bytes do not spoil the header.
  EXPECT_EQ(header(), "AWSELB=abc; HASH_AWSELB=def");
}

TEST_F(CookieDataTest, ValuesAreCutAtTheirWidthAndAtForeignBytes) {
  ASSERT_EQ(CookieData::setAwselb(std::string(200, 'Z'), 10), 0);
  ASSERT_EQ(CookieData::setHashAwselb(std::string(41, 'Y'), 10), 0);
  // 200 Z's are cut to 138, and 41 Y's to 40.
  EXPECT_EQ(awselb(), std::string(138, 'Z'));
  EXPECT_EQ(hash(), std::string(40, 'Y'));
  ASSERT_EQ(CookieData::setAwselb("ab\r\nX-Evil: 1", 10), 0);
  // The value stops at the first CR, so nothing after it can reach a request header.
  EXPECT_EQ(awselb(), "ab");
}

TEST_F(CookieDataTest, SetCookieHeaders) {
  struct Case {
    const char* header;
    const char* awselb;
    long long awselbExpiry;
    const char* hash;
    long long hashExpiry;
  } cases[] = {
      {"AWSELB=a1;PATH=/;MAX-AGE=60", "a1", kNow + 60, "", 0},
      {"HASH_AWSELB=h1;PATH=/;MAX-AGE=30", "", 0, "h1", kNow + 30},
      {"AWSELB=a1;PATH=/;MAX-AGE=60,HASH_AWSELB=h1;PATH=/;MAX-AGE=30", "a1", kNow + 60, "h1",
       kNow + 30},
      {"AWSELB=a2; Path=/; Max-Age=15", "a2", kNow + 15, "", 0},
      {"AWSELB=a3;PATH=/", "a3", 0, "", 0},  // no lifetime: stored, never sent
      {"AWSELB=a4; Expires=Wed, 21 Oct 2026 07:28:00 GMT; Max-Age=20, HASH_AWSELB=h4; Max-Age=25",
       "a4", kNow + 20, "h4", kNow + 25},
      {"session=xyz; Path=/", "", 0, "", 0},
      {"XAWSELB=nope; Max-Age=9", "", 0, "", 0},
  };
  for (const auto& c : cases) {
    S_COOKIE_DATA empty;
    // Saving an empty record first makes each case start with no cookies, so leftovers from the
    // previous case cannot satisfy it.
    ASSERT_EQ(CookieData::save(empty), 0);
    ASSERT_EQ(CookieData::storeSetCookie(c.header), 0) << c.header;
    S_COOKIE_DATA data;
    ASSERT_EQ(CookieData::load(data), 0);
    EXPECT_EQ(data.awselb, c.awselb) << c.header;
    EXPECT_EQ(data.awselbExpiry, c.awselbExpiry) << c.header;
    EXPECT_EQ(data.hashAwselb, c.hash) << c.header;
    EXPECT_EQ(data.hashAwselbExpiry, c.hashExpiry) << c.header;
  }
}

TEST_F(CookieDataTest, AnAnswerSettingOnlyAwselbSendsNothingWithoutTheHash) {
  // A stored AWSELB alone does not produce a header. Once the hash arrives, both are sent.
  ASSERT_EQ(CookieData::storeSetCookie("AWSELB=a1;MAX-AGE=60"), 0);
  EXPECT_EQ(header(), "");
  ASSERT_EQ(CookieData::storeSetCookie("HASH_AWSELB=h1;MAX-AGE=60"), 0);
  EXPECT_EQ(header(), "AWSELB=a1; HASH_AWSELB=h1");
}

TEST_F(CookieDataTest, UnreadableFileGivesItsCode) {
  // A directory at the file's path makes reading fail. getCookieHeader then returns a nonzero code
  // and still leaves the output empty.
  std::filesystem::create_directory(filePath());  // a directory where the file should be
  std::string out;
  EXPECT_NE(CookieData::getCookieHeader(out), 0);
  EXPECT_EQ(out, "");
}

// Requests on several threads store cookies at the same time: every store succeeds and the
// file stays whole.
TEST_F(CookieDataTest, OverlappingStoresFromThreads) {
  // Even-numbered threads write AWSELB and odd-numbered ones write the hash, so the final file
  // must hold one writer's value for each cookie. Decoding the raw bytes checks that the record is
  // whole.
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 10; ++i) {
        const std::string value = "t" + std::to_string(t);
        const int rc = (t % 2 == 0) ? CookieData::setAwselb(value, 100)
                                    : CookieData::setHashAwselb(value, 100);
        if (rc != 0) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
  S_COOKIE_DATA data;
  ASSERT_EQ(CookieData::load(data), 0);
  EXPECT_TRUE(data.awselb == "t0" || data.awselb == "t2") << data.awselb;
  EXPECT_TRUE(data.hashAwselb == "t1" || data.hashAwselb == "t3") << data.hashAwselb;
  EXPECT_EQ(CookieData::decode(data, readFile()), 0);
}

// tessara-cli's read-only commands run beside a backup: two processes store at once, and
// neither save may fail on the other's temporary file nor lose the other's cookie.
TEST_F(CookieDataTest, OverlappingStoresFromProcesses) {
  // Stdio buffers are flushed before fork so that the children do not print copies of pending
  // output.
  std::fflush(nullptr);
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failures = 0;
      for (int i = 0; i < 300; ++i) {
        const int rc = p == 0 ? CookieData::setAwselb("p0-" + std::to_string(i), 100)
                              : CookieData::setHashAwselb("p1-" + std::to_string(i), 100);
        if (rc != 0) ++failures;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  S_COOKIE_DATA data;
  ASSERT_EQ(CookieData::load(data), 0);
  // Each process's last write wins for its own cookie, and the other process's cookie survives
  // every rewrite.
  EXPECT_EQ(data.awselb, "p0-299");
  EXPECT_EQ(data.hashAwselb, "p1-299");
}

}  // namespace
