/*
 * Holds the app version, OS version and screen size sent with each request as plain values, and
 * set() copies every field by assignment. Both sizes stay 0 until they are set.
 */
#pragma once
#include <cstdint>
#include <string>

#include "records/TextArg.h"

// Facts about this client sent with every request.
class ClientData {
 public:
  void set(const ClientData& other) { *this = other; }

  // assign() copies the viewed characters, so the caller's buffer need not outlive the call.
  void setAppVersion(TextArg value) { appVersion_.assign(value.view()); }
  const std::string& getAppVersion() const { return appVersion_; }
  void setOSVersion(TextArg value) { osVersion_.assign(value.view()); }
  const std::string& getOSVersion() const { return osVersion_; }
  void setResolutionWidth(std::uint32_t value) { resolutionWidth_ = value; }  // pixels
  std::uint32_t getResolutionWidth() const { return resolutionWidth_; }
  void setResolutionHeight(std::uint32_t value) { resolutionHeight_ = value; }  // pixels
  std::uint32_t getResolutionHeight() const { return resolutionHeight_; }

 private:
  std::string appVersion_;
  std::string osVersion_;
  std::uint32_t resolutionWidth_ = 0;
  std::uint32_t resolutionHeight_ = 0;
};
