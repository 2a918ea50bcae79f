// The passwords against a real Secret Service: a private session bus and a GNOME Keyring
// daemon with a throwaway home, started for the test. Skipped when they cannot be started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/SecretStore.h"
#include "settings/ConnectSettings.h"
#include "settings/LoginSettings.h"

// glib is not built for ThreadSanitizer: its own threads and atomics read as races there.
#if defined(__SANITIZE_THREAD__)
#define TESSARA_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESSARA_UNDER_TSAN 1
#endif
#endif

namespace {

bool onPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Starts `argv` with the given extra environment; stdin from /dev/null unless stdinFd >= 0,
// stdout to outFd (or /dev/null).
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int stdinFd,
            int outFd) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
  const int devnull = ::open("/dev/null", O_RDWR);
  ::dup2(stdinFd >= 0 ? stdinFd : devnull, 0);
  ::dup2(outFd >= 0 ? outFd : devnull, 1);
  ::dup2(devnull, 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  _exit(127);
}

std::string readLine(int fd, int timeoutMs) {
  std::string line;
  char c = 0;
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, timeoutMs) > 0 && ::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// One bus and one keyring for the suite: libsecret keeps its connection for the process.
class SettingsSecretServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#ifdef TESSARA_UNDER_TSAN
    skipReason_ = "libsecret and glib are not instrumented for ThreadSanitizer";
    return;
#endif
    if (!onPath("dbus-daemon") || !onPath("gnome-keyring-daemon")) {
      skipReason_ = "dbus-daemon or gnome-keyring-daemon is not installed";
      return;
    }
    char pattern[] = "/tmp/tessara-keyring-XXXXXX";
    if (!::mkdtemp(pattern)) {
      skipReason_ = "no temporary directory";
      return;
    }
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/run");
    std::filesystem::permissions(dir_ + "/run", std::filesystem::perms::owner_all);
    // Nothing of the user's own keyrings is touched.
    std::vector<std::string> env = {"HOME=" + dir_, "XDG_DATA_HOME=" + dir_ + "/data",
                                    "XDG_CONFIG_HOME=" + dir_ + "/config",
                                    "XDG_RUNTIME_DIR=" + dir_ + "/run"};

    int out[2];
    // Close-on-exec: no child keeps the other end of a pipe open.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    busPid_ = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, env, -1, out[1]);
    ::close(out[1]);
    const std::string address = readLine(out[0], 5000);
    ::close(out[0]);
    if (address.empty()) {
      skipReason_ = "could not start a private session bus";
      return;
    }
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) oldAddress_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);

    int password[2];
    if (::pipe2(password, O_CLOEXEC) != 0) return;
    keyringPid_ =
        spawn({"gnome-keyring-daemon", "--unlock", "--components=secrets", "--foreground"}, env,
              password[0], -1);
    ::close(password[0]);
    // The first unlock creates the login keyring with this password (an empty one makes none).
    const char kPassword[] = "tessara-test";
    const bool written = ::write(password[1], kPassword, sizeof kPassword - 1) ==
                         static_cast<ssize_t>(sizeof kPassword - 1);
    ::close(password[1]);

    // Asking the bus before the daemon is up would make the bus start one of its own, which
    // has no login keyring: wait for the daemon's control socket first.
    const std::string control = dir_ + "/run/keyring/control";
    for (int i = 0; written && i < 50 && !std::filesystem::exists(control); ++i) ::usleep(100000);
    store_ = std::make_unique<SecretServiceStore>();
    bool ready = false;
    for (int i = 0; written && i < 50 && !ready; ++i) {
      ready = store_->available() && store_->store("tessara-probe", "x");
      if (!ready) ::usleep(100000);
    }
    if (!ready) {
      skipReason_ = "the keyring daemon does not take secrets";
      return;
    }
    store_->remove("tessara-probe");
  }

  static void TearDownTestSuite() {
    store_.reset();
    for (pid_t pid : {keyringPid_, busPid_}) {
      if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
      }
    }
    keyringPid_ = busPid_ = -1;
    if (oldAddress_) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", oldAddress_->c_str(), 1);
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  void SetUp() override {
    if (!skipReason_.empty() || !store_) GTEST_SKIP() << skipReason_;
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    if (!oldCwd_.empty()) {
      EXPECT_EQ(::chdir(oldCwd_.c_str()), 0);
    }
  }

  static inline std::string dir_;
  static inline std::string skipReason_;
  static inline std::optional<std::string> oldAddress_;
  static inline pid_t busPid_ = -1;
  static inline pid_t keyringPid_ = -1;
  static inline std::unique_ptr<SecretServiceStore> store_;
  std::string oldCwd_;
};

TEST_F(SettingsSecretServiceTest, StoreLookupRemove) {
  EXPECT_EQ(store_->lookup("tessara-test-key"), std::nullopt);
  ASSERT_TRUE(store_->store("tessara-test-key", "s3cret \xE3\x81\x82"));
  EXPECT_EQ(store_->lookup("tessara-test-key"), "s3cret \xE3\x81\x82");
  ASSERT_TRUE(store_->store("tessara-test-key", "changed"));
  EXPECT_EQ(store_->lookup("tessara-test-key"), "changed");
  EXPECT_TRUE(store_->remove("tessara-test-key"));
  EXPECT_EQ(store_->lookup("tessara-test-key"), std::nullopt);
  EXPECT_TRUE(store_->remove("tessara-test-key"));  // nothing left to remove is no failure
}

TEST_F(SettingsSecretServiceTest, PasswordsLeaveTheFiles) {
  LoginSettings login(store_.get());
  login.setUsername("user");
  login.setPassword("login-pw");
  ASSERT_EQ(login.save(), 0);
  ConnectSettings connect(dir_, store_.get());
  connect.setProxyFlg('3');
  connect.setProxyPassword("proxy-pw");
  ASSERT_EQ(connect.save(), 0);

  std::ifstream loginFile(dir_ + "/ORBLoginSettings.dat", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(loginFile)), {});
  EXPECT_EQ(bytes, std::string("\0\0\0\4user\0\0\0\0", 12));

  LoginSettings login2(store_.get());
  ConnectSettings connect2(dir_, store_.get());
  ASSERT_EQ(login2.load(), 0);
  ASSERT_EQ(connect2.load(), 0);
  EXPECT_EQ(login2.getPassword(), "login-pw");
  EXPECT_EQ(connect2.getProxyPassword(), "proxy-pw");
  EXPECT_EQ(store_->lookup(SecretStore::kLoginPasswordKey), "login-pw");
  store_->remove(SecretStore::kLoginPasswordKey);
  store_->remove(SecretStore::kProxyPasswordKey);
}

TEST(SecretServiceStoreTest, NoSessionBusIsAnswerNotAWait) {
  std::optional<std::string> old;
  if (const char* value = std::getenv("DBUS_SESSION_BUS_ADDRESS")) old = value;
  SecretServiceStore absent;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_FALSE(absent.available());
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tessara-bus", 1);
  EXPECT_FALSE(absent.available());
  EXPECT_EQ(absent.lookup("k"), std::nullopt);
  EXPECT_FALSE(absent.store("k", "v"));
  if (old) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", old->c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

}  // namespace
