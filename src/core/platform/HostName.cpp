/*
 * Finds the computer name: reads the machine-info file, takes its PRETTY_HOSTNAME through
 * prettyHostname and unquote, and falls back to gethostname when the file is missing or the value
 * empty.
 */
#include "platform/HostName.h"

#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>

namespace HostName {
namespace {

// A value as systemd writes it: bare, or in double or single quotes with backslash escapes.
std::string unquote(const std::string& value) {
  // Unmatched or missing quotes return the value as it is, e.g. "abc' stays whole.
  if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') ||
      value.back() != value.front())
    return value;
  const char quote = value.front();
  std::string out;
  for (std::size_t i = 1; i + 1 < value.size(); ++i) {
    // Only double quotes honour backslashes: "a\"b" gives a"b; a backslash just before the closing
    // quote is kept as it is.
    if (value[i] == '\\' && quote == '"' && i + 2 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

}  // namespace

std::string prettyHostname(const std::string& machineInfo) {
  std::istringstream lines(machineInfo);
  std::string line;
  constexpr std::string_view kKey = "PRETTY_HOSTNAME=";
  std::string found;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A later PRETTY_HOSTNAME line overrides an earlier one.
    if (line.rfind(kKey, 0) == 0) found = unquote(line.substr(kKey.size()));
  }
  return found;
}

std::string computerName(const std::string& machineInfoPath) {
  std::ifstream in(machineInfoPath);
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    std::string pretty = prettyHostname(text.str());
    if (!pretty.empty()) return pretty;
  }
  char name[HOST_NAME_MAX + 1] = {};
  // One byte is held back so the buffer stays NUL-terminated even if the name is truncated.
  if (::gethostname(name, sizeof(name) - 1) != 0) return std::string();
  return name;
}

}  // namespace HostName
