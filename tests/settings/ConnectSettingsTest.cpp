/*
 * Tests ConnectSettings, which keeps the proxy settings as one flag byte followed by four
 * length-prefixed texts (address, port, user name, password) in a file under a save directory. The
 * tests cover the defaults after a missing or damaged file, the owner-only file mode, the fallback
 * to the working directory, keeping the password in an optional secret store, and the static port
 * check. The fixture runs each test in its own temporary working directory and puts the save
 * directory one level below it.
 */
#include "settings/ConnectSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/SecretStore.h"

namespace {

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
std::string text(const std::string& s) { return be32(static_cast<std::uint32_t>(s.size())) + s; }

class ConnectSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tessara-connect-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);  // failures log into the working directory
    // This directory does not exist yet; DefaultsWithoutFile shows that load creates it.
    saveDir_ = dir_ + "/contents";
  }
  void TearDown() override {
    EXPECT_EQ(::chdir(oldCwd_.c_str()), 0);
    std::filesystem::remove_all(dir_);
  }
  std::string file() const { return saveDir_ + "/" + ConnectSettings::kFileName; }
  std::string readFile() const {
    std::ifstream in(file(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void writeFile(const std::string& bytes) const {
    std::filesystem::create_directories(saveDir_);
    std::ofstream(file(), std::ios::binary) << bytes;
  }

  std::string dir_;
  std::string oldCwd_;
  std::string saveDir_;
};

TEST_F(ConnectSettingsTest, DefaultsWithoutFile) {
  ConnectSettings settings(saveDir_);
  // These preset values show that load without a file resets them to flag '1' and empty texts, and
  // creates no file.
  settings.setProxyFlg('3');
  settings.setProxyAddress("stale");
  ASSERT_EQ(settings.load(), 0);
  EXPECT_EQ(settings.getProxyFlg(), '1');
  EXPECT_EQ(settings.getProxyAddress(), "");
  EXPECT_EQ(settings.getProxyPort(), "");
  EXPECT_EQ(settings.getProxyUsername(), "");
  EXPECT_EQ(settings.getProxyPassword(), "");
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_TRUE(std::filesystem::is_directory(saveDir_));  // the base is made on the way
}

TEST_F(ConnectSettingsTest, ByteLayoutAndRoundTrip) {
  ConnectSettings settings(saveDir_);
  settings.setProxyFlg('3');
  settings.setProxyAddress("proxy.example.jp");
  settings.setProxyPort("8080");
  settings.setProxyUsername("taro");
  settings.setProxyPassword("p@ss 1");
  ASSERT_EQ(settings.save(), 0);
  // The proxy password is stored as typed (not scrambled) when there is no keyring.
  EXPECT_EQ(readFile(),
            "3" + text("proxy.example.jp") + text("8080") + text("taro") + text("p@ss 1"));
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // Only the owner may read or write the saved file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ConnectSettings loaded(saveDir_);
  ASSERT_EQ(loaded.load(), 0);
  EXPECT_EQ(loaded.getProxyFlg(), '3');
  EXPECT_EQ(loaded.getProxyAddress(), "proxy.example.jp");
  EXPECT_EQ(loaded.getProxyPort(), "8080");
  EXPECT_EQ(loaded.getProxyUsername(), "taro");
  EXPECT_EQ(loaded.getProxyPassword(), "p@ss 1");
}

TEST_F(ConnectSettingsTest, EmptySaveDirUsesWorkingDirectory) {
  ConnectSettings settings("");
  std::string path;
  ASSERT_EQ(settings.getSettingsFilepath(path), 0);
  EXPECT_EQ(path, std::filesystem::canonical(dir_).string() + "/ORBConnectSettings.dat");
}

TEST_F(ConnectSettingsTest, DamagedFileKeepsDefaults) {
  // The damage cases are: empty, flag only, a 6-digit port, a missing password, a 1025-byte
  // address past the 1024-byte limit, and a length of 10 with 5 bytes following. In each case load
  // returns 0 and flag '1' comes back.
  const std::string cases[] = {
      "",
      "3",
      "3" + text("host") + text("123456"),          // port longer than five digits
      "3" + text("host") + text("80") + text("u"),  // password missing
      "3" + be32(1025) + std::string(1025, 'h') + text("80") + text("u") + text("p"),
      "3" + text("host") + text("80") + text("u") + be32(10) + "short",
  };
  for (const auto& bytes : cases) {
    writeFile(bytes);
    ConnectSettings settings(saveDir_);
    settings.setProxyFlg('2');
    EXPECT_EQ(settings.load(), 0);  // set aside (localfiles/DamagedFile)
    EXPECT_EQ(settings.getProxyFlg(), '1');
    EXPECT_EQ(settings.getProxyAddress(), "");
  }
}

TEST_F(ConnectSettingsTest, PasswordInStoreLeavesFieldEmpty) {
  MemorySecretStore store;
  ConnectSettings settings(saveDir_, &store);
  settings.setProxyFlg('3');
  settings.setProxyAddress("h");
  settings.setProxyPort("3128");
  settings.setProxyUsername("u");
  settings.setProxyPassword("pw");
  ASSERT_EQ(settings.save(), 0);
  // With a store present, the password field is written with zero length and the value goes to the
  // store under the proxy key.
  EXPECT_EQ(readFile(), "3" + text("h") + text("3128") + text("u") + be32(0));
  EXPECT_EQ(store.lookup(SecretStore::kProxyPasswordKey), "pw");

  ConnectSettings loaded(saveDir_, &store);
  ASSERT_EQ(loaded.load(), 0);
  EXPECT_EQ(loaded.getProxyPassword(), "pw");

  // When the store is unavailable, the empty field loads as an empty password and load still
  // returns 0.
  store.setAvailable(false);  // keyring gone: the password cannot be found, nothing crashes
  ConnectSettings offline(saveDir_, &store);
  ASSERT_EQ(offline.load(), 0);
  EXPECT_EQ(offline.getProxyPassword(), "");
}

TEST(ConnectSettingsPort, CheckTable) {
  struct Case {
    const char* port;
    int code;
  } cases[] = {{"", 0},       {"0", 0},        {"8080", 0},     {"65535", 0},
               {"065535", 0}, {"65536", 8010}, {"99999", 8010}, {"123456789012", 8010},
               {"8a0", 8009}, {"-1", 8009},    {" 80", 8009},   {"\xEF\xBC\x98\xEF\xBC\x90", 8009}};
  for (const auto& c : cases) EXPECT_EQ(ConnectSettings::checkProxyPort(c.port), c.code) << c.port;
}

}  // namespace
