#pragma once
#include <cstdint>
#include <string>

#include "records/TextArg.h"

// The client version the service offers.
class VersionData {
 public:
  void set(const VersionData& other) { *this = other; }

  void setVersion(TextArg value) { version_.assign(value.view()); }
  const std::string& getVersion() const { return version_; }
  void setDownloadUrl(TextArg value) { downloadUrl_.assign(value.view()); }
  const std::string& getDownloadUrl() const { return downloadUrl_; }
  void setDownloadPort(std::int32_t value) { downloadPort_ = value; }
  std::int32_t getDownloadPort() const { return downloadPort_; }

  // newer = offered > current, comparing up to four "."-separated numbers (missing ones are
  // 0, later ones ignored, each read like atoi). 0, or 1001 (newer untouched) when either
  // text is null or empty.
  static int checkVersion(bool& newer, TextArg current, TextArg offered);

 private:
  std::string version_;
  std::string downloadUrl_;
  std::int32_t downloadPort_ = 0;
};
