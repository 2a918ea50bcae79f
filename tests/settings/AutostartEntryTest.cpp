/*
 * Tests AutostartEntry, which keeps a desktop autostart entry under a given configuration
 * directory for a given program path, through its write, refresh, remove and exists calls, the
 * error codes they return, and the static userConfigHome lookup. Each test gets a fresh temporary
 * directory from the fixture. Written entries are read back with execArguments, a separate reading
 * of the Exec line, and run then executes the resulting command to prove that it starts the named
 * program with only --autostart. The last test also passes each entry through the system's
 * desktop-file-validate when that tool is installed.
 */
#include "settings/AutostartEntry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/LibsFakes.h"

using libs_test::readFile;
using libs_test::TempDir;
using libs_test::writeFile;

namespace {

// The Exec line's arguments as a launcher reads them (Desktop Entry rules, written here
// independently of the code under test): the string escapes, then quoting, then "%%".
std::vector<std::string> execArguments(const std::string& entry) {
  // Adding 6 skips the six characters of "\nExec=", so start is the first character of the value,
  // which runs to the next newline.
  const auto start = entry.find("\nExec=") + 6;
  const std::string raw = entry.substr(start, entry.find('\n', start) - start);
  std::string value;
  // First pass undoes the string escapes: \s, \n and \t become space, newline and tab, and any
  // other escaped character stands for itself, so a doubled backslash becomes one.
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      const char next = raw[++i];
      value += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else {
      value += raw[i];
    }
  }
  std::vector<std::string> args;
  std::string current;
  bool inQuotes = false, any = false;
  // Second pass splits on unquoted spaces; inside double quotes a backslash takes the next
  // character literally. The any flag marks that an argument has begun, so a quoted empty string
  // still yields an argument while a run of spaces yields none.
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (inQuotes) {
      if (c == '\\' && i + 1 < value.size()) {
        current += value[++i];
      } else if (c == '"') {
        inQuotes = false;
      } else {
        current += c;
      }
    } else if (c == '"') {
      inQuotes = any = true;
    } else if (c == ' ') {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) args.push_back(current);
  for (auto& arg : args) {
    // Each "%%" becomes "%". The search resumes one past the erased position, so "%%%%" becomes
    // "%%" and never "%".
    for (auto pos = arg.find("%%"); pos != std::string::npos; pos = arg.find("%%", pos + 1)) {
      arg.erase(pos, 1);
    }
  }
  return args;
}

// Runs argv and returns its exit status.
int run(const std::vector<std::string>& argv) {
  // argv[0] serves both as the path given to execv and as the first argument. The pointers stay
  // valid because argv outlives the child's exec.
  std::vector<char*> pointers;
  for (const auto& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  // The child exits with 127 if execv fails, so a command that cannot be started shows as a
  // nonzero status.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal gives -1, which never equals an expected exit status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// config_ is only a path inside the temporary directory and is not created, so the tests also see
// write make the directories it needs.
class AutostartEntryTest : public ::testing::Test {
 protected:
  TempDir dir_;
  std::filesystem::path config_ = std::filesystem::path(dir_.path()) / "config";
};

// Start at login: the first run's setup writes the entry, the switch removes and re-creates it.
TEST_F(AutostartEntryTest, WriteRemoveAndWriteAgain) {
  AutostartEntry entry(config_, "/usr/bin/tessara");
  EXPECT_EQ(entry.path(), config_ / "autostart" / "tessara.desktop");
  EXPECT_FALSE(entry.exists());

  ASSERT_EQ(entry.write(), 0);  // the autostart directory is made on the way
  ASSERT_TRUE(entry.exists());
  const std::string text = readFile(entry.path());
  EXPECT_NE(text.find("\nExec=/usr/bin/tessara --autostart\n"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
  // Masking with perms::all compares only the permission bits, which must be exactly 0644.
  EXPECT_EQ(std::filesystem::status(entry.path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0644));
  // Only the entry is left in the directory: no temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config_ / "autostart"),
                          std::filesystem::directory_iterator()),
            1);

  // remove returns 0 whether or not an entry exists, so the switch can be turned off twice without
  // an error.
  EXPECT_EQ(entry.remove(), 0);
  EXPECT_FALSE(entry.exists());
  EXPECT_EQ(entry.remove(), 0);  // already gone
  EXPECT_EQ(entry.write(), 0);
  EXPECT_TRUE(entry.exists());
}

// At every start: a moved program rewrites an existing entry; a removed one stays removed.
TEST_F(AutostartEntryTest, RefreshFollowsTheProgramAndRespectsTheSwitch) {
  AutostartEntry atStart(config_, "/opt/old/tessara");
  // With no entry present, refresh succeeds and creates nothing.
  EXPECT_EQ(atStart.refresh(), 0);
  EXPECT_FALSE(atStart.exists()) << "refresh must not switch start at login on";

  ASSERT_EQ(atStart.write(), 0);
  // An unchanged inode shows that the file was not rewritten, since replacing it with a new file
  // would give a new inode.
  const auto inode = [&] {
    struct stat st {};
    ::stat(atStart.path().c_str(), &st);
    return st.st_ino;
  };
  const auto before = inode();
  EXPECT_EQ(atStart.refresh(), 0);
  EXPECT_EQ(inode(), before) << "an entry that is right is left alone";

  // A second entry over the same configuration directory with another program path stands for the
  // program having moved. refresh must then rewrite the entry to name the new path.
  AutostartEntry moved(config_, "/home/user/apps/tessara");
  EXPECT_EQ(moved.refresh(), 0);
  EXPECT_EQ(execArguments(readFile(moved.path())),
            (std::vector<std::string>{"/home/user/apps/tessara", "--autostart"}));
}

// The Exec line names the program whatever its path holds, and running it starts that program
// with --autostart.
TEST_F(AutostartEntryTest, ExecRunsTheProgramWhateverItsPath) {
  // The names hold spaces, quotes, shell characters, a backslash, a percent sign and non-ASCII
  // text, so each escaping layer that execArguments undoes is exercised.
  const std::vector<std::string> names = {"tessara", "my apps/tessara", "a\"b's $HOME `x`",
                                          "back\\slash 100%", "日本語 フォルダ/tessara"};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const auto program = std::filesystem::path(dir_.path()) / "bin" / name;
    const auto record = std::filesystem::path(dir_.path()) / "args";
    std::filesystem::create_directories(program.parent_path());
    // The script writes each of its arguments on its own line to record, so the check below proves
    // that exactly one argument, --autostart, arrived.
    writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + "'\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    AutostartEntry entry(config_, program.string());
    ASSERT_EQ(entry.write(), 0);
    const auto argv = execArguments(readFile(entry.path()));
    ASSERT_EQ(argv.size(), 2u);
    EXPECT_EQ(argv[0], program.string());
    EXPECT_EQ(run(argv), 0);
    EXPECT_EQ(readFile(record), "--autostart\n");
  }
}

TEST_F(AutostartEntryTest, AProgramPathAnEntryCannotNameIsRefused) {
  // An empty path, a relative path and a path containing a newline each give 1106 and leave no
  // entry behind.
  for (const std::string path : {"", "relative/tessara", "/bad\nExec=/bin/evil"}) {
    AutostartEntry entry(config_, path);
    EXPECT_EQ(entry.write(), 1106);
    EXPECT_FALSE(entry.exists());
  }
}

TEST_F(AutostartEntryTest, FailuresGiveCodes) {
  // The configuration directory is a file: no autostart directory can be made.
  writeFile(config_.string(), "");
  // config_ is a regular file here, so no autostart directory can be made under it and write
  // returns 1203. The file is removed before the next case.
  EXPECT_EQ(AutostartEntry(config_, "/usr/bin/tessara").write(), 1203);
  std::filesystem::remove(config_);

  // A read-only autostart directory gives 1101. The test is skipped for root, which ignores
  // permission bits.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  std::filesystem::create_directories(config_ / "autostart");
  std::filesystem::permissions(config_ / "autostart", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_exec);
  EXPECT_EQ(AutostartEntry(config_, "/usr/bin/tessara").write(), 1101);
}

TEST_F(AutostartEntryTest, UserConfigHomeFollowsXdgRules) {
  // The environment is process-wide, so both variables are saved and restored afterwards. An
  // absolute XDG_CONFIG_HOME is used as it is. A relative or empty one falls back to HOME/.config,
  // and an unset or relative HOME gives no result.
  const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
  const char* savedHome = std::getenv("HOME");
  const std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<std::filesystem::path> expected;
  };
  const Case cases[] = {
      {"/x/config", "/home/u", std::filesystem::path("/x/config")},
      {"relative", "/home/u", std::filesystem::path("/home/u/.config")},
      {nullptr, "/home/u", std::filesystem::path("/home/u/.config")},
      {"", "/home/u", std::filesystem::path("/home/u/.config")},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "relative", std::nullopt},
  };
  for (const auto& c : cases) {
    c.xdg ? ::setenv("XDG_CONFIG_HOME", c.xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    EXPECT_EQ(AutostartEntry::userConfigHome(), c.expected)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
  savedXdg ? ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
  savedHome ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}

// The written entry passes the desktop's own validator.
TEST_F(AutostartEntryTest, TheEntryValidates) {
  // std::system returns nonzero when command -v cannot find the validator.
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "desktop-file-validate is not installed (package desktop-file-utils)";
  }
  for (const std::string program :
       {"/usr/bin/tessara", "/opt/my apps/tessara", "/x/a\"b's $HOME `x`", "/x/back\\slash 100%"}) {
    AutostartEntry entry(config_, program);
    ASSERT_EQ(entry.write(), 0);
    const std::string command = "desktop-file-validate '" + entry.path().string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << program;
  }
}

}  // namespace
