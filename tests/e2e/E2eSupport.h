#pragma once
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "platform/SecretStore.h"
#include "serviceclient/ServiceConfig.h"

// A child process's outcome.
struct ProcessResult {
  int exit = -1;
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] a path) to the end with `input` on its standard input.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input,
                         const std::string& workDir);

// A tessara-server child on 127.0.0.1 with a fresh data directory, a demo account and a
// throwaway CA. Stopped by the destructor (SIGTERM, then SIGKILL after 5 s: a request held by the
// fault plan would keep it waiting).
class TestServer {
 public:
  static constexpr const char* kLogin = "demo";
  static constexpr const char* kPassword = "demo-password";

  // `faults`: the text of a fault plan, or "" for none.
  TestServer(const std::string& root, const std::string& faults = "");
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  bool ok() const { return port_ > 0; }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string caFile() const { return root_ + "/certs/ca.pem"; }
  const std::string& error() const { return error_; }
  // The client's service configuration for this server (origin, web origin, version document,
  // certificate authority).
  ServiceConfig serviceConfig() const;
  // Runs an operator command against the data directory (stopped or running server).
  ProcessResult admin(const std::vector<std::string>& args, const std::string& input = "");

 private:
  std::string root_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string error_;
};

// The client side of one test: a data directory and tessara-cli run in-process against a
// TestServer. Passwords stay in the file form so that the binary can read them too.
class TestClient {
 public:
  TestClient(const std::string& dataDir, const TestServer& server);

  ProcessResult run(const std::vector<std::string>& args, const std::string& input = "");
  // The binary with the same global options.
  ProcessResult runBinary(const std::vector<std::string>& args, const std::string& input = "");
  std::vector<std::string> globalArgs() const;
  const std::string& dataDir() const { return dataDir_; }

 private:
  std::string dataDir_;
  std::string origin_;
  std::string caFile_;
  MemorySecretStore secrets_;
};

// What a tree holds, by path relative to its root: kind, bytes and modification time.
struct TreeEntry {
  bool dir = false;
  std::string bytes;
  long long mtime = 0;
  bool operator==(const TreeEntry&) const = default;
};
using Tree = std::map<std::string, TreeEntry>;
Tree snapshot(const std::string& root);
// "" when equal, else a description of the first differences.
std::string compareTrees(const Tree& expected, const Tree& actual, bool compareFileMtimes);

// Helpers for building trees.
void writeFile(const std::string& path, const std::string& bytes);
void setMtime(const std::string& path, long long mtime);
std::string makeTempDir(const std::string& prefix);
