/*
 * Starts tessara-server for each test and tears it down afterwards. SetUp creates a unique
 * temporary root with a work directory and makes it current, so client files land there. It then
 * builds the service over a dev certificate on a free loopback port and runs it on a thread. It
 * adds the kLogin account and points the client context and a recording sleeper at the service.
 * TearDown undoes these steps in reverse: it stops and joins the server, restores the directory
 * and deletes the root.
 */
#include "IntegrationFixture.h"

#include <sodium.h>
#include <stdlib.h>

#include <fstream>
#include <iostream>

#include "records/LoginData.h"
#include "server/AccountStore.h"
#include "server/Database.h"
#include "server/DevCertificate.h"

void IntegrationTest::SetUp() {
  ASSERT_GE(sodium_init(), 0);
  std::string pattern =
      (std::filesystem::temp_directory_path() / "tessara-integration-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so `pattern` then holds the created path.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  m_root = pattern;
  m_work = m_root / "work";
  std::filesystem::create_directories(m_work);
  m_previousDir = std::filesystem::current_path();
  std::filesystem::current_path(m_work);

  DevCertificate cert = DevCertificate::ensure(m_root / "certs");
  ServiceOptions options;
  options.dataDir = m_root / "data";
  // Runs after dataDir is set and before the server is built, so overrides see the defaults and
  // take effect.
  configure(options);
  m_server = std::make_unique<HttpsServer>(options, cert.certFile.string(), cert.keyFile.string());
  // Port 0 lets the system choose; bind returns the chosen port.
  const int port = m_server->bind("127.0.0.1", 0);
  m_thread = std::thread([this] { m_server->run(); });
  {
    Database db((options.dataDir / "tessara.db").string());
    ASSERT_TRUE(AccountStore(db).add(kLogin, kPassword));
  }

  m_settings.setProxyFlg(ConnectSettings::kNoProxy);
  m_client.setAppVersion("1.0.5.0");
  m_client.setOSVersion("12");
  m_client.setResolutionWidth(1920);
  m_client.setResolutionHeight(1080);
  const std::string origin = "https://127.0.0.1:" + std::to_string(port);
  m_config.serviceOrigin = origin;
  m_config.webOrigin = origin;
  m_config.versionUrl = origin + "/pc_version_linux.xml";
  m_config.caFile = cert.caFile.string();
  m_context = ApiContext{&m_settings, &m_client, &m_config};
  // A communication failure is tried again after a wait: recorded here, never slept.
  Sleeper::setProcess(&m_sleeper);
}

void IntegrationTest::TearDown() {
  Sleeper::setProcess(nullptr);
  // The client's own account of a failure is the quickest way to its cause.
  if (HasFailure()) {
    std::ifstream log(m_work / "ORB.log");
    std::cerr << "--- client log ---\n" << log.rdbuf() << "------------------\n";
  }
  // Stop before join, otherwise run() never returns and join blocks.
  if (m_server) m_server->stop();
  if (m_thread.joinable()) m_thread.join();
  m_server.reset();
  // The previous directory is restored before remove_all, so the process is not left inside a
  // deleted directory.
  if (!m_previousDir.empty()) std::filesystem::current_path(m_previousDir);
  std::error_code ec;
  std::filesystem::remove_all(m_root, ec);
}

std::string IntegrationTest::signIn() {
  LoginData login;
  EXPECT_EQ(Api::login(login, m_context, kLogin, kPassword), 0);
  // A failed login yields an empty session after EXPECT has recorded the failure.
  return login.getSessionId().value_or("");
}

std::string IntegrationTest::writeFile(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = m_work / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
  return path.string();
}

std::string patternBytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // The seed is mixed once. Each byte then takes the top 8 bits of a multiply-add state, so equal
  // seeds give equal bytes.
  unsigned state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}
