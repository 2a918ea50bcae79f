#pragma once
// A loopback service for the request and Api tests: each test runs in its own temporary
// working directory (the cookie file and the log land there) with waits recorded, not slept.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Timeouts.h"
#include "records/ClientData.h"
#include "serviceclient/Api.h"
#include "serviceclient/ServiceConfig.h"
#include "serviceclient/Transmission.h"
#include "settings/ConnectSettings.h"
#include "support/LoopbackPeer.h"

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDir_ = std::filesystem::current_path();
    char pattern[] = "/tmp/tessara-service-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    settings_.setProxyFlg(ConnectSettings::kNoProxy);
    client_.setAppVersion("1.0.5.0");
    client_.setOSVersion("12");
    client_.setResolutionWidth(1920);
    client_.setResolutionHeight(1080);
    config_.serviceOrigin = peer_.origin();
    config_.webOrigin = peer_.origin();
    config_.versionUrl = peer_.origin() + "/pc_version_linux.xml";
    transmission_ = std::make_unique<Transmission>(&settings_, &client_);
    transmission_->setServiceConfig(config_);
    context_ = ApiContext{&settings_, &client_, &config_};
    Sleeper::setProcess(&sleeper_);
  }

  void TearDown() override {
    Sleeper::setProcess(nullptr);
    transmission_.reset();
    peer_.stop();
    std::filesystem::current_path(previousDir_);
    std::filesystem::remove_all(dir_);
  }

  Transmission& t() { return *transmission_; }
  const std::string& dir() const { return dir_; }

  // The one request the peer received; fails the test when there is not exactly one.
  RecordedRequest only() {
    const std::vector<RecordedRequest> all = peer_.requests();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? RecordedRequest() : all.front();
  }

  // A canned answer with a service error code header (none when errorCode < 0).
  void answer(int status, int errorCode = -1, std::string body = {}) {
    std::vector<std::pair<std::string, std::string>> headers;
    if (errorCode >= 0) headers.emplace_back("X-ORB-Error-Code", std::to_string(errorCode));
    peer_.respond(status, std::move(headers), std::move(body));
  }

  LoopbackPeer peer_;
  ConnectSettings settings_;
  ClientData client_;
  ServiceConfig config_;
  RecordingSleeper sleeper_;
  ApiContext context_;

 private:
  std::filesystem::path previousDir_;
  std::string dir_;
  std::unique_ptr<Transmission> transmission_;
};
