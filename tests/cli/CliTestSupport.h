/*
 * Provides the fixture for the command-line tests. SetUp makes a private directory under /tmp,
 * names a data directory inside it, and remembers the working directory. run builds an argv with
 * --data-dir, calls runCli with string streams for output, error and input, and returns all three.
 * TearDown goes back to the start directory and deletes the whole tree. The secret store lives in
 * memory, and the service pointer stays null unless a derived fixture sets service_ before calling
 * run.
 */
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliApp.h"
#include "cli/CliContext.h"
#include "platform/SecretStore.h"
#include "serviceclient/AccountService.h"

// A private directory with a data directory inside, and runCli with captured output.
class CliTest : public ::testing::Test {
 protected:
  struct Result {
    int exit = 0;
    std::string out;
    std::string err;
  };

  void SetUp() override {
    char tmpl[] = "/tmp/tessara-cli-test-XXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in place, so tmpl holds the created directory's name
    // afterwards.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // The data directory is only named here; it is created later, by signInOffline or by the
    // commands themselves.
    dataDir_ = root_ + "/data";
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    startDir_ = cwd;
  }

  void TearDown() override {
    // Tests change directory; returning first means the working directory is not left inside the
    // tree that is about to be removed.
    ASSERT_EQ(::chdir(startDir_.c_str()), 0);
    std::error_code ec;
    // The error_code overload makes cleanup failures silent instead of throwing.
    std::filesystem::remove_all(root_, ec);
  }

  Result run(std::initializer_list<std::string> args, const std::string& input = "") {
    // argv[0] is the program name, and --data-dir always precedes the test's own arguments, so a
    // test can still add global flags such as --json after it.
    std::vector<std::string> all = {"tessara-cli", "--data-dir", dataDir_};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const auto& a : all) argv.push_back(a.c_str());
    std::ostringstream out, err;
    CliEnvironment env;
    env.secrets = &secrets_;
    std::istringstream in(input);
    env.in = &in;
    env.service = service_;
    Result r;
    // The pointers in argv refer into all, which stays alive until runCli returns.
    r.exit = runCli(static_cast<int>(argv.size()), argv.data(), out, err, env);
    r.out = out.str();
    r.err = err.str();
    return r;
  }

  // What `login` leaves behind, without a service.
  void signInOffline(const std::string& accountId = "acct1", const std::string& loginId = "demo") {
    std::filesystem::create_directories(dataDir_);
    // Writes the account file as two lines, account id then login id.
    std::ofstream(dataDir_ + "/" + CliContext::kAccountFile) << accountId << "\n"
                                                             << loginId << "\n";
  }

  std::string makeDir(const std::string& relative) {
    const std::string path = root_ + "/" + relative;
    std::filesystem::create_directories(path);
    return path;
  }

  std::string root_;
  std::string startDir_;
  std::string dataDir_;
  MemorySecretStore secrets_;
  AccountService* service_ = nullptr;
};
