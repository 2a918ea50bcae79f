/*
 * Reads the service configuration text into a ServiceConfig, lays command-line overrides over it
 * and publishes the result as one process-wide value behind a mutex. loadActive chains the steps:
 * defaultPath picks the file, load reads it through SafeSave with a size cap and hands the text to
 * parse, applyOverrides replaces single fields, and setActive stores the value that active() hands
 * out. Origins lose trailing slashes and parallel counts are clamped on every path in, so stored
 * values stay in the header's ranges.
 */
#include "serviceclient/ServiceConfig.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "localfiles/SafeSave.h"

namespace {

// Passed to SafeSave::readAll as the most bytes of configuration text it will read.
constexpr std::size_t kMaxBytes = 1024 * 1024;  // a few lines of "key = value"

// Guards g_active; active() returns by value, so no caller keeps a reference into the shared
// object.
std::mutex g_mutex;
ServiceConfig g_active;

// A line of only spaces, tabs or line ends yields an empty string, e.g. "  a b \r" gives "a b" and
// " \t" gives "".
std::string trim(const std::string& text) {
  const char* spaces = " \t\r\n";
  const std::size_t first = text.find_first_not_of(spaces);
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(spaces);
  return text.substr(first, last - first + 1);
}

std::string withoutTrailingSlash(std::string origin) {
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin;
}

// e.g. 0 becomes 1 and 100 becomes kMaxParallelRequests.
int clampParallel(int count) { return std::clamp(count, 1, ServiceConfig::kMaxParallelRequests); }

}  // namespace

// A relative XDG_CONFIG_HOME is ignored; with HOME also unset the base is "/.config".
std::string ServiceConfig::defaultPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : "") + "/.config";
  }
  return base + "/tessara/service.conf";
}

// Splits at the first '=', so a value may itself contain '='; a key given twice keeps its last
// value.
void ServiceConfig::parse(const std::string& text, ServiceConfig& config) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string trimmed = trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const std::size_t eq = trimmed.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(trimmed.substr(0, eq));
    const std::string value = trim(trimmed.substr(eq + 1));
    if (key == "service_origin") {
      config.serviceOrigin = withoutTrailingSlash(value);
    } else if (key == "web_origin") {
      config.webOrigin = withoutTrailingSlash(value);
    } else if (key == "version_url") {
      config.versionUrl = value;
    } else if (key == "ca_file") {
      config.caFile = value;
    } else if (key == "parallel_requests") {
      // A value that is no whole number keeps what was there.
      int count = 0;
      // from_chars accepts a leading '-', so "-3" is read and clamped to 1, while "4x" fails the
      // end check and changes nothing.
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
      if (error == std::errc() && end == value.data() + value.size()) {
        config.parallelRequests = clampParallel(count);
      }
    }
  }
}

// A missing file returns kOk with `config` untouched; only a read failure is logged.
int ServiceConfig::load(const std::string& path, ServiceConfig& config) {
  std::string text;
  const int rc = SafeSave::readAll(path, text, kMaxBytes);
  if (rc == Code::kNoSuchPath) return Code::kOk;
  if (rc != Code::kOk) {
    TESSARA_LOG_ERROR("load", Code::kFileOpen);
    return Code::kFileOpen;
  }
  parse(text, config);
  return Code::kOk;
}

void ServiceConfig::applyOverrides(const std::optional<std::string>& origin,
                                   const std::optional<std::string>& ca,
                                   std::optional<int> parallel) {
  if (origin) serviceOrigin = withoutTrailingSlash(*origin);
  if (ca) caFile = *ca;
  if (parallel) parallelRequests = clampParallel(*parallel);
}

ServiceConfig ServiceConfig::active() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_active;
}

void ServiceConfig::setActive(const ServiceConfig& config) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_active = config;
}

// The overrides are applied and the config made active even when load failed; rc reports only the
// file's outcome.
int ServiceConfig::loadActive(const std::optional<std::string>& serviceOrigin,
                              const std::optional<std::string>& caFile,
                              std::optional<int> parallelRequests) {
  ServiceConfig config;
  const int rc = load(defaultPath(), config);
  config.applyOverrides(serviceOrigin, caFile, parallelRequests);
  setActive(config);
  return rc;
}
