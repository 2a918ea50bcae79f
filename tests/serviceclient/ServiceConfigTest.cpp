/*
 * Tests ServiceConfig. load starts from built-in defaults and reads key=value lines. It trims
 * spaces, CR and an origin's trailing slash, and skips comments, unknown keys and lines without
 * '='. A missing file is not an error. An unreadable file, or a path that is not a regular file,
 * returns Code::kFileOpen and leaves the defaults. applyOverrides lets command-line values win,
 * and parallel_requests is brought into 1..32. defaultPath uses XDG_CONFIG_HOME, then HOME. The
 * fixture saves and restores both variables.
 */
#include "serviceclient/ServiceConfig.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/Error.h"

namespace {

class ServiceConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tessara-config-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The variables are saved because several tests change them. An empty optional records that a
    // variable was unset, so restore can remove it again.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr) savedXdg_ = xdg;
    const char* home = std::getenv("HOME");
    if (home != nullptr) savedHome_ = home;
  }
  void TearDown() override {
    restore("XDG_CONFIG_HOME", savedXdg_);
    restore("HOME", savedHome_);
    std::filesystem::remove_all(dir_);
  }
  // Resets the variable to its saved value, or unsets it when it had none.
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::string write(const std::string& text) {
    const std::string path = dir_ + "/service.conf";
    std::ofstream(path) << text;
    return path;
  }

  std::string dir_;
  std::optional<std::string> savedXdg_;
  std::optional<std::string> savedHome_;
};

TEST_F(ServiceConfigTest, DefaultsWithoutFile) {
  ServiceConfig config;
  // A missing file returns 0 and leaves every default, with no CA file.
  EXPECT_EQ(ServiceConfig::load(dir_ + "/none.conf", config), 0);
  EXPECT_EQ(config.serviceOrigin, ServiceConfig::kDefaultServiceOrigin);
  EXPECT_EQ(config.webOrigin, ServiceConfig::kDefaultWebOrigin);
  EXPECT_EQ(config.versionUrl, ServiceConfig::kDefaultVersionUrl);
  EXPECT_EQ(config.caFile, "");
}

TEST_F(ServiceConfigTest, ReadsKeysAndKeepsWhatTheFileLeavesOut) {
  ServiceConfig config;
  const std::string path = write(
      "# comment\n"
      "\n"
      "service_origin = https://backup.example.org:8443/\r\n"
      "ca_file=/etc/tessara/ca.pem\n"
      "unknown=1\n"
      "no equals sign\n");
  EXPECT_EQ(ServiceConfig::load(path, config), 0);
  // The spaces around '=', the CR and the trailing slash are all dropped.
  EXPECT_EQ(config.serviceOrigin, "https://backup.example.org:8443");
  EXPECT_EQ(config.caFile, "/etc/tessara/ca.pem");
  EXPECT_EQ(config.webOrigin, ServiceConfig::kDefaultWebOrigin);
  EXPECT_EQ(config.versionUrl, ServiceConfig::kDefaultVersionUrl);

  // parse applies text directly, changing only the keys it contains.
  ServiceConfig::parse("web_origin=https://w.example\nversion_url=https://v.example/x.xml", config);
  EXPECT_EQ(config.webOrigin, "https://w.example");
  EXPECT_EQ(config.versionUrl, "https://v.example/x.xml");
}

TEST_F(ServiceConfigTest, UnreadableFileGives1101) {
  // Permission bits do not stop root, so the test cannot fail the open there.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = write("service_origin=https://x\n");
  ::chmod(path.c_str(), 0);
  ServiceConfig config;
  EXPECT_EQ(ServiceConfig::load(path, config), Code::kFileOpen);
  // The failed load leaves the defaults in place, not the file's origin.
  EXPECT_EQ(config.serviceOrigin, ServiceConfig::kDefaultServiceOrigin);
}

TEST_F(ServiceConfigTest, AFileThatIsNoTextFileGives1101AtOnce) {
  const std::string fifo = dir_ + "/fifo.conf";
  // A FIFO with no writer and an endless /dev/zero would stall a plain read. Load must refuse both
  // without reading them.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir_ + "/zeros.conf").c_str()), 0);
  for (const std::string& path : {fifo, dir_ + "/zeros.conf"}) {
    ServiceConfig config;
    EXPECT_EQ(ServiceConfig::load(path, config), Code::kFileOpen) << path;
    EXPECT_EQ(config.serviceOrigin, ServiceConfig::kDefaultServiceOrigin);
  }
}

TEST_F(ServiceConfigTest, OverridesWin) {
  ServiceConfig config;
  ServiceConfig::parse("service_origin=https://a\nca_file=/a.pem\n", config);
  // The override's trailing slash is dropped, and nullopt leaves the file's CA path.
  config.applyOverrides(std::string("https://b/"), std::nullopt);
  EXPECT_EQ(config.serviceOrigin, "https://b");
  EXPECT_EQ(config.caFile, "/a.pem");
  config.applyOverrides(std::nullopt, std::string("/b.pem"));
  EXPECT_EQ(config.caFile, "/b.pem");
}

TEST_F(ServiceConfigTest, ParallelRequestsFromTheFileAndTheCommandLine) {
  struct Case {
    const char* line;
    int expected;
  };
  // Out-of-range values are clamped: 0 and -3 become 1, and 1000 becomes 32. Text that is not a
  // whole number, or is empty, keeps the default of 4.
  const Case cases[] = {
      {"", 4},                           // default
      {"parallel_requests=1\n", 1},      // one request at a time
      {"parallel_requests = 8 \n", 8},   // spaces dropped
      {"parallel_requests=0\n", 1},      // brought into 1..32
      {"parallel_requests=1000\n", 32},  //
      {"parallel_requests=-3\n", 1},     //
      {"parallel_requests=8x\n", 4},     // no whole number: default kept
      {"parallel_requests=\n", 4},
  };
  for (const Case& c : cases) {
    ServiceConfig config;
    ServiceConfig::parse(c.line, config);
    EXPECT_EQ(config.parallelRequests, c.expected) << c.line;
  }
  ServiceConfig config;
  ServiceConfig::parse("parallel_requests=8\n", config);
  // Without a third argument, the file's value stays.
  config.applyOverrides(std::nullopt, std::nullopt);
  EXPECT_EQ(config.parallelRequests, 8);
  config.applyOverrides(std::nullopt, std::nullopt, 2);
  EXPECT_EQ(config.parallelRequests, 2);
  // The command-line count is clamped too: 0 becomes 1.
  config.applyOverrides(std::nullopt, std::nullopt, 0);
  EXPECT_EQ(config.parallelRequests, 1);
}

TEST_F(ServiceConfigTest, DefaultPathFollowsXdg) {
  ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  EXPECT_EQ(ServiceConfig::defaultPath(), dir_ + "/tessara/service.conf");
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", "/home/someone", 1);
  // With XDG_CONFIG_HOME unset, the path falls under HOME/.config.
  EXPECT_EQ(ServiceConfig::defaultPath(), "/home/someone/.config/tessara/service.conf");
}

TEST_F(ServiceConfigTest, LoadActiveReadsTheDefaultPathThenOverrides) {
  ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  std::filesystem::create_directories(dir_ + "/tessara");
  std::ofstream(dir_ + "/tessara/service.conf") << "service_origin=https://file\nca_file=/f.pem\n";
  // The process-wide active config is saved first and put back at the end, so later tests see it
  // unchanged.
  const ServiceConfig saved = ServiceConfig::active();
  // The CLI origin replaces the file's origin, while the file's ca_file stays because no CA
  // override is given.
  EXPECT_EQ(ServiceConfig::loadActive(std::string("https://cli"), std::nullopt), 0);
  EXPECT_EQ(ServiceConfig::active().serviceOrigin, "https://cli");
  EXPECT_EQ(ServiceConfig::active().caFile, "/f.pem");
  ServiceConfig::setActive(saved);
}

}  // namespace
