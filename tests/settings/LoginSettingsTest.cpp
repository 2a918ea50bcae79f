/*
 * Tests LoginSettings, which keeps a user name and a password as two length-prefixed texts in a
 * file in the working directory. When no secret store is available, the password is stored
 * scrambled by rotating letters and digits. The tests cover the layout and the rotation, the
 * owner-only file mode, damaged and missing files, falling back to an .old copy, and moving the
 * password into a secret store and back out. The last test checks that login and proxy passwords
 * in a shared store do not overwrite each other.
 */
#include "settings/LoginSettings.h"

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
#include "settings/ConnectSettings.h"

namespace {

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
std::string text(const std::string& s) { return be32(static_cast<std::uint32_t>(s.size())) + s; }

// Each test runs in its own directory: the login file lives in the working directory.
class LoginSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tessara-login-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(::chdir(oldCwd_.c_str()), 0);
    std::filesystem::remove_all(dir_);
  }
  std::string file() const { return dir_ + "/" + LoginSettings::kFileName; }
  std::string readFile() const {
    std::ifstream in(file(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void writeFile(const std::string& bytes) const {
    // The file lives in the working directory, so unlike the other fixtures there is no directory
    // to create.
    std::ofstream(file(), std::ios::binary) << bytes;
  }

  std::string dir_;
  std::string oldCwd_;
};

TEST_F(LoginSettingsTest, MissingFileGivesEmptyTextsAndWritesNothing) {
  LoginSettings settings;
  settings.setUsername("stale");
  // A missing file still returns 0 and clears the name set before it.
  EXPECT_EQ(settings.load(), 0);
  EXPECT_EQ(settings.getUsername(), "");
  EXPECT_EQ(settings.getPassword(), "");
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(LoginSettingsTest, SaveWritesScrambledPasswordAndPrivateFile) {
  LoginSettings settings;
  settings.setUsername("user@example.jp");
  settings.setPassword("abc2024");
  ASSERT_EQ(settings.save(), 0);
  // The stored password shows the rotation: "abc" becomes "nop" (13 letters on) and "2024" becomes
  // "7579" (5 digits on).
  EXPECT_EQ(readFile(), text("user@example.jp") + text("nop7579"));

  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  LoginSettings loaded;
  ASSERT_EQ(loaded.load(), 0);
  EXPECT_EQ(loaded.getUsername(), "user@example.jp");
  EXPECT_EQ(loaded.getPassword(), "abc2024");
}

TEST_F(LoginSettingsTest, ScramblingKeepsOtherBytes) {
  struct Case {
    std::string plain;
    std::string stored;
  };
  // Case is kept, as in A→N and x→k. Digits wrap, as in 9→4. Punctuation, spaces and non-ASCII
  // bytes pass through unchanged. Loading the stored form gives back the plain text.
  const Case cases[] = {
      {"abc", "nop"},
      {"2024", "7579"},
      {"ABC-xyz 09", "NOP-klm 54"},
      {"\xE3\x81\x82"
       "pw",
       "\xE3\x81\x82"
       "cj"},  // "あ" stays byte for byte
      {"", ""},
  };
  for (const auto& c : cases) {
    LoginSettings settings;
    settings.setUsername("u");
    settings.setPassword(c.plain);
    EXPECT_EQ(settings.toBytes(c.plain), text("u") + text(c.stored)) << c.plain;
    LoginSettings back;
    ASSERT_EQ(back.loadFromBytes(text("u") + text(c.stored)), 0);
    EXPECT_EQ(back.getPassword(), c.plain);
  }
}

TEST_F(LoginSettingsTest, DamagedFileKeepsDefaults) {
  // A length of 0xFFFFFFFF is negative when read as signed. In each damaged case load returns 0
  // and both texts come back empty.
  const std::string cases[] = {
      "",                                                  // empty
      be32(4) + "us",                                      // text past the end
      text("user"),                                        // password missing
      text("user") + be32(1025) + std::string(1025, 'a'),  // longer than the read buffer
      text("user") + be32(0xFFFFFFFFu),                    // negative length
  };
  for (const auto& bytes : cases) {
    writeFile(bytes);
    LoginSettings settings;
    settings.setUsername("x");
    EXPECT_EQ(settings.load(), 0);  // set aside (localfiles/DamagedFile)
    EXPECT_EQ(settings.getUsername(), "");
    EXPECT_EQ(settings.getPassword(), "");
  }
}

TEST_F(LoginSettingsTest, LongestTextsFit) {
  const std::string longest(1024, 'n');
  writeFile(text(longest) + text(longest));
  LoginSettings settings;
  ASSERT_EQ(settings.load(), 0);
  EXPECT_EQ(settings.getUsername(), longest);
  // 1024 bytes is the largest length accepted for each text. The stored 'n' characters come back
  // as 'a' because the password field is unscrambled on load.
  EXPECT_EQ(settings.getPassword(), std::string(1024, 'a'));
}

TEST_F(LoginSettingsTest, SettersCutAtFieldSizeAndNullClears) {
  LoginSettings settings;
  // The setter keeps 1024 bytes, and a null pointer clears the field instead of failing.
  settings.setUsername(std::string(2000, 'u'));
  EXPECT_EQ(settings.getUsername().size(), 1024u);
  settings.setUsername(static_cast<const char*>(nullptr));
  EXPECT_EQ(settings.getUsername(), "");
}

TEST_F(LoginSettingsTest, OldCopyIsTakenBackWhenFileIsMissing) {
  // Only the .old file exists, and load takes its contents, unscrambling the password.
  std::ofstream(dir_ + "/ORBLoginSettings.old", std::ios::binary) << text("kept") + text("nop");
  LoginSettings settings;
  ASSERT_EQ(settings.load(), 0);
  EXPECT_EQ(settings.getUsername(), "kept");
  EXPECT_EQ(settings.getPassword(), "abc");
}

// ---- Passwords in the secret store ----

TEST_F(LoginSettingsTest, WithStoreTheFileFieldIsEmpty) {
  // The file keeps only a zero-length password field, and the secret goes to the store under the
  // login key.
  MemorySecretStore store;
  LoginSettings settings(&store);
  settings.setUsername("user");
  settings.setPassword("secret1");
  ASSERT_EQ(settings.save(), 0);
  EXPECT_EQ(readFile(), text("user") + be32(0));
  EXPECT_EQ(store.lookup(SecretStore::kLoginPasswordKey), "secret1");

  LoginSettings loaded(&store);
  ASSERT_EQ(loaded.load(), 0);
  EXPECT_EQ(loaded.getPassword(), "secret1");

  // Without the store the empty field reads as no password: nothing leaks into the file.
  LoginSettings withoutStore;
  // Without a store, the zero-length field loads as an empty password.
  ASSERT_EQ(withoutStore.load(), 0);
  EXPECT_EQ(withoutStore.getPassword(), "");
}

TEST_F(LoginSettingsTest, StoreThatIsAbsentOrFailsKeepsTheFileForm) {
  // Mode 0 makes the store unavailable and mode 1 makes its writes fail. In both modes the save
  // falls back to the scrambled password in the file, and load reads it back.
  for (int mode = 0; mode < 2; ++mode) {
    MemorySecretStore store;
    if (mode == 0) store.setAvailable(false);
    if (mode == 1) store.setFailWrites(true);
    LoginSettings settings(&store);
    settings.setUsername("user");
    settings.setPassword("abc");
    ASSERT_EQ(settings.save(), 0);
    EXPECT_EQ(readFile(), text("user") + text("nop")) << mode;
    LoginSettings loaded(&store);
    ASSERT_EQ(loaded.load(), 0);
    EXPECT_EQ(loaded.getPassword(), "abc");
  }
}

TEST_F(LoginSettingsTest, FilePasswordMovesToStoreAndClearingRemovesIt) {
  // When the file has a non-empty password field, it wins over the stale store entry. The next
  // save moves the password into the store and writes a zero-length field.
  writeFile(text("user") + text("nop"));  // written earlier without a keyring
  MemorySecretStore store;
  store.store(SecretStore::kLoginPasswordKey, "stale");
  LoginSettings settings(&store);
  ASSERT_EQ(settings.load(), 0);
  EXPECT_EQ(settings.getPassword(), "abc");  // the file's own field wins
  ASSERT_EQ(settings.save(), 0);
  EXPECT_EQ(readFile(), text("user") + be32(0));
  EXPECT_EQ(store.lookup(SecretStore::kLoginPasswordKey), "abc");

  // Saving an empty password removes the store entry, leaving the store with no entries.
  settings.setPassword("");
  ASSERT_EQ(settings.save(), 0);
  EXPECT_EQ(store.size(), 0u);
  LoginSettings loaded(&store);
  ASSERT_EQ(loaded.load(), 0);
  EXPECT_EQ(loaded.getPassword(), "");
}

TEST_F(LoginSettingsTest, LoginAndProxyPasswordsUseSeparateKeys) {
  MemorySecretStore store;
  LoginSettings login(&store);
  login.setPassword("login-pw");
  ASSERT_EQ(login.save(), 0);
  // Both objects share one store and one directory. Each password reads back under its own key.
  ConnectSettings connect(dir_, &store);
  connect.setProxyPassword("proxy-pw");
  ASSERT_EQ(connect.save(), 0);

  LoginSettings login2(&store);
  ConnectSettings connect2(dir_, &store);
  ASSERT_EQ(login2.load(), 0);
  ASSERT_EQ(connect2.load(), 0);
  EXPECT_EQ(login2.getPassword(), "login-pw");
  EXPECT_EQ(connect2.getProxyPassword(), "proxy-pw");
}

}  // namespace
