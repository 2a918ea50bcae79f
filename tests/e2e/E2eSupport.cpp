/*
 * Runs programs for end-to-end tests as child processes, using files in place of their standard
 * streams. It also starts and stops a server child whose port is read from its output, drives the
 * CLI either in-process or as a separate binary, and snapshots and diffs directory trees.
 * runProcess and the TestServer constructor both go through spawn, which redirects the three
 * streams to paths before exec. TestServer prepares its data directory with admin commands before
 * serving, and its destructor reaps the child. compareTrees turns two snapshot results into text
 * lines describing their differences.
 */
#include "E2eSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/CliApp.h"

namespace {

// A missing or not yet created file yields an empty string, which the port polling loop treats as
// "not ready yet".
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& inPath,
            const std::string& outPath, const std::string& errPath, const std::string& workDir) {
  // The pointers refer to the caller's strings, which outlive execv; they are built before fork so
  // the child only has to use them.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(inPath.c_str(), O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Exit status 127 marks a setup failure in the child; runProcess reports it as exit 127.
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // chdir comes after the opens, so relative stream paths resolve against the parent's working
    // directory, not workDir.
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
    // The test process may block signals in some thread; the child starts clean.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // execv does no PATH search, so argv[0] must be a path to the executable.
    execv(args[0], args.data());
    _exit(127);
  }
  // A failed fork returns -1, which leaves the result's exit at -1.
  return pid;
}

}  // namespace

std::string makeTempDir(const std::string& prefix) {
  std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp rewrites the XXXXXX suffix in place, so it needs a writable, NUL-terminated buffer; on
  // failure the result is "".
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input,
                         const std::string& workDir) {
  const std::string dir = makeTempDir("tessara-proc");
  writeFile(dir + "/in", input);
  ProcessResult r;
  pid_t pid = spawn(argv, dir + "/in", dir + "/out", dir + "/err", workDir);
  int status = 0;
  // exit stays -1 unless the child ended normally; a child killed by a signal keeps -1.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    r.exit = WEXITSTATUS(status);
  }
  r.out = readFile(dir + "/out");
  r.err = readFile(dir + "/err");
  std::filesystem::remove_all(dir);
  return r;
}

TestServer::TestServer(const std::string& root, const std::string& faults) : root_(root) {
  const std::string data = root_ + "/server";
  // On failure error_ gets both commands' stderr and no child starts, so pid_ stays -1, ok() is
  // false and the destructor does nothing.
  ProcessResult init = admin({"init"});
  ProcessResult user = admin({"user", "add", kLogin}, std::string(kPassword) + "\n");
  if (init.exit != 0 || user.exit != 0) {
    error_ = init.err + user.err;
    return;
  }
  // Port 0 lets the OS pick a free port; the real one is read back from serve.out.
  std::vector<std::string> argv = {
      TESSARA_SERVER_BINARY, "--data",        data, "serve", "--listen", "127.0.0.1:0",
      "--dev-cert",          root_ + "/certs"};
  if (!faults.empty()) {
    writeFile(root_ + "/faults.txt", faults);
    argv.push_back("--faults");
    argv.push_back(root_ + "/faults.txt");
  }
  writeFile(root_ + "/serve.in", "");
  pid_ = spawn(argv, root_ + "/serve.in", root_ + "/serve.out", root_ + "/serve.err", "");
  // The line appears once the server accepts connections; a start takes well under a second.
  for (int i = 0; i < 600 && port_ == 0; ++i) {
    const std::string out = readFile(root_ + "/serve.out");
    const std::string prefix = "listening on 127.0.0.1:";
    const auto at = out.find(prefix);
    // Waiting for the newline keeps atoi from reading a half-written number, such as "44" of a
    // port 443 still being written.
    if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
      port_ = std::atoi(out.c_str() + at + prefix.size());
      break;
    }
    int status = 0;
    // A server that exited early is already reaped; pid_ = -1 keeps the destructor from signalling
    // that pid.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (port_ == 0) error_ = readFile(root_ + "/serve.err");
}

TestServer::~TestServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // The server finishes the requests in flight first; one its fault plan holds may take minutes.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid_, SIGKILL);
  // Blocking wait reaps the killed child so it does not linger as a zombie.
  waitpid(pid_, &status, 0);
}

ProcessResult TestServer::admin(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv = {TESSARA_SERVER_BINARY, "--data", root_ + "/server"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv, input, "");
}

ServiceConfig TestServer::serviceConfig() const {
  ServiceConfig config;
  config.serviceOrigin = origin();
  config.webOrigin = origin();
  config.versionUrl = origin() + "/pc_version_linux.xml";
  config.caFile = caFile();
  return config;
}

TestClient::TestClient(const std::string& dataDir, const TestServer& server)
    : dataDir_(dataDir), origin_(server.origin()), caFile_(server.caFile()) {
  secrets_.setAvailable(false);
}

std::vector<std::string> TestClient::globalArgs() const {
  return {"--data-dir", dataDir_, "--service", origin_, "--ca-file", caFile_};
}

ProcessResult TestClient::run(const std::vector<std::string>& args, const std::string& input) {
  // The in-process CLI gets the same global options as runBinary, with the in-memory secret store
  // and `input` as its stdin.
  std::vector<std::string> all = {"tessara-cli"};
  for (const auto& a : globalArgs()) all.push_back(a);
  all.insert(all.end(), args.begin(), args.end());
  // The c_str pointers stay valid because `all` lives until runCli returns.
  std::vector<const char*> argv;
  for (const auto& a : all) argv.push_back(a.c_str());
  std::istringstream in(input);
  std::ostringstream out, err;
  CliEnvironment env;
  env.secrets = &secrets_;
  env.in = &in;
  ProcessResult r;
  r.exit = runCli(static_cast<int>(argv.size()), argv.data(), out, err, env);
  r.out = out.str();
  r.err = err.str();
  return r;
}

ProcessResult TestClient::runBinary(const std::vector<std::string>& args,
                                    const std::string& input) {
  // The binary must never touch the keyring of the user running the tests.
  std::vector<std::string> all = {TESSARA_CLI_BINARY, "--no-keyring"};
  for (const auto& a : globalArgs()) all.push_back(a);
  all.insert(all.end(), args.begin(), args.end());
  return runProcess(all, input, "");
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void setMtime(const std::string& path, long long mtime) {
  // Access and modification times are both set to `mtime`, in whole seconds.
  struct timeval times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
  utimes(path.c_str(), times);
}

Tree snapshot(const std::string& root) {
  Tree tree;
  if (!std::filesystem::is_directory(root)) return tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Paths are made relative by cutting root plus one separator: root "/t/r" and entry
    // "/t/r/a/b.txt" give "a/b.txt".
    const std::string rel = entry.path().string().substr(root.size() + 1);
    struct stat st {};
    // stat follows symbolic links; entries it cannot stat are left out of the tree.
    if (stat(entry.path().c_str(), &st) != 0) continue;
    TreeEntry e;
    e.dir = S_ISDIR(st.st_mode);
    e.mtime = st.st_mtime;
    if (!e.dir) e.bytes = readFile(entry.path().string());
    tree[rel] = e;
  }
  return tree;
}

std::string compareTrees(const Tree& expected, const Tree& actual, bool compareFileMtimes) {
  std::string out;
  // Missing and differing paths come first, then unexpected ones, each in sorted path order. A
  // kind mismatch for a file also reports its bytes.
  for (const auto& [path, e] : expected) {
    auto it = actual.find(path);
    if (it == actual.end()) {
      out += "missing: " + path + "\n";
      continue;
    }
    const TreeEntry& a = it->second;
    if (a.dir != e.dir) out += "kind differs: " + path + "\n";
    if (!e.dir && a.bytes != e.bytes) {
      out += "bytes differ: " + path + " (" + std::to_string(e.bytes.size()) + " vs " +
             std::to_string(a.bytes.size()) + ")\n";
    }
    if (!e.dir && compareFileMtimes && a.mtime != e.mtime) {
      out += "mtime differs: " + path + " (" + std::to_string(e.mtime) + " vs " +
             std::to_string(a.mtime) + ")\n";
    }
  }
  for (const auto& [path, a] : actual) {
    if (!expected.count(path)) out += "unexpected: " + path + "\n";
  }
  return out;
}
