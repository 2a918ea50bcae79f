#pragma once
// tessara-server in-process on 127.0.0.1 (free port, throwaway CA) and a client context that
// trusts it. The test runs in a private working directory, where the client keeps its log and
// cookie file; the directory it came from is restored afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/Timeouts.h"
#include "records/ClientData.h"
#include "server/HttpsServer.h"
#include "serviceclient/Api.h"
#include "serviceclient/ServiceConfig.h"
#include "settings/ConnectSettings.h"

class IntegrationTest : public ::testing::Test {
 protected:
  static constexpr const char* kLogin = "demo";
  static constexpr const char* kPassword = "demo-password";

  void SetUp() override;
  void TearDown() override;
  // Options of the service before it starts (lbCookies, ...).
  virtual void configure(ServiceOptions&) {}

  // A session of kLogin; fails the test when the login does not succeed.
  std::string signIn();
  // Writes `bytes` to `name` below the working directory; returns the absolute path.
  std::string writeFile(const std::string& name, const std::string& bytes);
  Service& service() { return m_server->service(); }
  const std::filesystem::path& work() const { return m_work; }

  ConnectSettings m_settings;
  ClientData m_client;
  ServiceConfig m_config;
  ApiContext m_context;

 private:
  std::filesystem::path m_root;
  std::filesystem::path m_work;
  std::filesystem::path m_previousDir;
  RecordingSleeper m_sleeper;
  std::unique_ptr<HttpsServer> m_server;
  std::thread m_thread;
};

// Deterministic bytes that differ at every position of a part.
std::string patternBytes(size_t size, unsigned seed);
