/*
 * Drives the account commands (login, setup, logout, status) through runCli against a
 * FakeAccountService, checking exit codes, printed text, and what is left in the data directory
 * and the in-memory secret store. Commands within a test run in sequence, so later commands see
 * the files and secrets that earlier ones saved. SetUp must point service_ at the fake after
 * CliTest::SetUp so that every run call hands the fake to runCli.
 */
#include "cli/AccountCommands.h"

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "foundation/Error.h"
#include "settings/BackupSettings.h"
#include "settings/LoginSettings.h"
#include "support/FakeAccountService.h"

namespace {

// Errors are expected on standard error as the message for a code followed by exactly one newline,
// so the comparisons are exact.
std::string message(int code) { return std::string(Error::getErrorMessage(code)) + "\n"; }

class AccountCommandsTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // The fake is a member, so it lives as long as the fixture and keeps counters across the runs
    // of one test.
    service_ = &fake_;
  }
  FakeAccountService fake_;
};

TEST_F(AccountCommandsTest, LoginSavesTheLoginAndTheAccount) {
  // The password arrives with "\r\n", and the saved password is expected to be "pw", so the
  // carriage return must not end up in the stored secret.
  auto r = run({"login", "demo", "--password-stdin"}, "pw\r\n");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out.rfind("signed in as demo\n", 0), 0u);
  // LoginSettings is loaded relative to the current directory, so the test switches into the data
  // directory first; TearDown returns to the start directory.
  ASSERT_EQ(::chdir(dataDir_.c_str()), 0);
  LoginSettings saved(&secrets_);
  ASSERT_EQ(saved.load(), 0);
  EXPECT_EQ(saved.getUsername(), "demo");
  EXPECT_EQ(saved.getPassword(), "pw");
  auto status = run({"--json", "status"});
  EXPECT_NE(status.out.find("\"accountId\":\"acct-1\""), std::string::npos) << status.out;
}

TEST_F(AccountCommandsTest, LoginFailuresSaveNothing) {
  struct Case {
    char registration;
    std::string password;
    int code;
  } cases[] = {{'1', "wrong", 8002}, {'0', "pw", 8003}};
  for (const auto& c : cases) {
    fake_.registration = c.registration;
    auto r = run({"login", "demo", "--password-stdin"}, c.password + "\n");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, message(c.code));
    EXPECT_FALSE(std::filesystem::exists(dataDir_ + "/" + CliContext::kAccountFile));
  }
  fake_.registration = '1';
  // Account ids that are a parent reference, contain a slash or are empty are all refused with the
  // same code, and neither the account file nor the login settings file may appear.
  for (const char* id : {"..", "a/b", ""}) {
    fake_.accountId = id;
    auto r = run({"login", "demo", "--password-stdin"}, "pw\n");
    EXPECT_EQ(r.exit, 1) << id;
    EXPECT_EQ(r.err, message(9017)) << id;
    EXPECT_FALSE(std::filesystem::exists(dataDir_ + "/" + CliContext::kAccountFile)) << id;
    EXPECT_FALSE(std::filesystem::exists(dataDir_ + "/ORBLoginSettings.dat")) << id;
  }
  // Empty standard input gives no password, so login fails.
  EXPECT_EQ(run({"login", "demo", "--password-stdin"}, "").exit, 1);
  EXPECT_NE(run({"login", "demo"}, "pw\n").exit, 0);  // the flag is required
}

TEST_F(AccountCommandsTest, SetupSignsInWithTheSavedLoginAndStoresTheDestination) {
  ASSERT_EQ(run({"login", "demo", "--password-stdin"}, "pw\n").exit, 0);
  auto r = run({"setup", "--to-folder", "my pc"});
  ASSERT_EQ(r.exit, 0) << r.err;
  // Two logins are counted: one from the login command and one from setup signing in again with
  // the saved login.
  EXPECT_EQ(fake_.logins, 2);
  EXPECT_EQ(fake_.createdNames, std::vector<std::string>{"my pc"});
  BackupSettings settings("acct-1", dataDir_);
  ASSERT_EQ(settings.load(), 0);
  EXPECT_EQ(settings.getToFolderId(), "dest-1");

  auto bad = run({"setup", "--to-folder", ".hidden"});
  EXPECT_EQ(bad.err, message(8012));
  // The invalid name is rejected before any login, so the count stays at two.
  EXPECT_EQ(fake_.logins, 2);  // refused before signing in

  // Folder creation is made to fail; the destination stored by the first setup must stay as it
  // was.
  fake_.createCode = 9002;
  EXPECT_EQ(run({"setup", "--to-folder", "other"}).err, message(9002));
  ASSERT_EQ(settings.load(), 0);
  EXPECT_EQ(settings.getToFolderId(), "dest-1");
}

TEST_F(AccountCommandsTest, LogoutForgetsTheLogin) {
  ASSERT_EQ(run({"login", "demo", "--password-stdin"}, "pw\n").exit, 0);
  ASSERT_EQ(run({"logout"}).exit, 0);
  EXPECT_EQ(secrets_.lookup(SecretStore::kLoginPasswordKey).value_or(""), "");
  auto setup = run({"setup", "--to-folder", "pc"});
  EXPECT_EQ(setup.exit, 1);
  EXPECT_NE(setup.err.find("not signed in"), std::string::npos) << setup.err;
  // After logout, status still succeeds but reports a null account.
  EXPECT_EQ(run({"--json", "status"}).out, "{\"ok\":true,\"code\":0,\"account\":null}\n");
}

}  // namespace
