// The tessara-server program as tests and scripts start it: init, user add, serve on port 0
// with a dev certificate, stop on SIGTERM.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "ServerFixture.h"

namespace {

// Each command runs the real binary in its own process against a fresh data directory.
TEST(ServerProgramTest, ServesOnAFreePortWithADevCertificateAndStopsOnSigterm) {
  TempDir dir;
  std::string data = (dir.path() / "data").string();
  std::string certs = (dir.path() / "certs").string();
  ASSERT_EQ(runServerTool({"--data", data, "init"}), 0);
  ASSERT_EQ(runServerTool({"--data", data, "user", "add", "demo"}, "demo-password\n"), 0);
  // A second add of the same login exits 1, as do suspending an unknown user and serving from a
  // directory that was never initialized.
  EXPECT_EQ(runServerTool({"--data", data, "user", "add", "demo"}, "again\n"), 1);
  EXPECT_EQ(runServerTool({"--data", data, "user", "quota", "demo", "1048576"}), 0);
  EXPECT_EQ(runServerTool({"--data", data, "user", "suspend", "nobody"}), 1);
  EXPECT_EQ(runServerTool({"--data", data, "message", "add", "--title", "t", "--contents", "c"}),
            0);
  EXPECT_EQ(
      runServerTool({"--data", (dir.path() / "none").string(), "serve", "--listen", "127.0.0.1:0"}),
      1);

  // The child's standard output goes into a pipe so the test can read the port the server reports.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(TESSARA_SERVER_BINARY, TESSARA_SERVER_BINARY, "--data", data.c_str(), "serve", "--listen",
          "127.0.0.1:0", "--dev-cert", certs.c_str(), "--session-idle", "60",
          static_cast<char*>(nullptr));
    // Reached only if exec fails; _exit skips the test framework's cleanup in the forked child.
    _exit(127);
  }
  // The parent closes its write end so fgets sees EOF instead of blocking if the child dies.
  close(out[1]);
  FILE* stream = fdopen(out[0], "r");
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof line, stream), nullptr);
  std::string text = line;
  ASSERT_EQ(text.rfind("listening on 127.0.0.1:", 0), 0u) << text;
  // The port is whatever follows the fixed prefix on the first line.
  int port = std::stoi(text.substr(std::string("listening on 127.0.0.1:").size()));

  httplib::SSLClient client("127.0.0.1", port);
  // The CA written by --dev-cert is the only trust anchor, so the handshake checks the generated
  // certificate.
  client.set_ca_cert_path((dir.path() / "certs" / "ca.pem").c_str());
  client.enable_server_certificate_verification(true);
  httplib::Headers headers = {{"X-ORB-Company-id", "qel-pc"},
                              {"X-ORB-Service-id", "q7tm2vd9kx4rw8ny3bz6hc5pj1fsa0le"}};
  auto login = client.Post("/service/orb/login", headers, "login_id=demo&password=demo-password",
                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200);
  EXPECT_EQ(login->get_header_value("X-ORB-Session-id").size(), 64u);

  // SIGTERM must end the server with a normal exit and status 0.
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  fclose(stream);
  // The certificate authority is kept and reused by the next start.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "certs" / "ca.pem"));
  EXPECT_EQ(std::filesystem::status(dir.path() / "certs" / "server-key.pem").permissions() &
                std::filesystem::perms::others_read,
            std::filesystem::perms::none);
}
}  // namespace
