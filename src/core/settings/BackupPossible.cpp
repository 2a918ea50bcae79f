/*
 * Decides whether a path may become a backup folder by testing it in a fixed order and returning
 * the first code that applies. The order is: registered backup folders, program and system
 * locations, other users' homes, then the form of the last component. normalise and isAtOrBelow do
 * all matching lexically on whole components, and processHomeDir supplies the home directory when
 * the caller gives none.
 */
#include "settings/BackupPossible.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Utf8Text.h"
#include "settings/BackupSettings.h"

namespace {

constexpr int kTooLong = 9010;
constexpr int kInsideBackupFolder = 8020;
constexpr int kIsBackupFolder = 8021;
constexpr int kSystemLocation = 8014;
constexpr int kProgramLocation = 8015;
constexpr int kOtherUsersLocation = 8016;
constexpr std::size_t kMaxPathLength = 1023;

constexpr std::string_view kSystemPrefixes[] = {"/proc",  "/sys",   "/dev",    "/run",
                                                "/boot",  "/bin",   "/sbin",   "/lib",
                                                "/lib32", "/lib64", "/libx32", "/usr"};
constexpr std::string_view kProgramPrefixes[] = {"/opt", "/usr/local", "/snap", "/var/lib/flatpak"};
constexpr std::string_view kForbiddenInName = "\\/:,;*?\"<>|";

// An absolute HOME wins; otherwise the password database is asked with a fixed 16 KiB buffer. An
// empty result makes every path under /home report 8016.
std::string processHomeDir() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return found->pw_dir;
  return std::string();
}

}  // namespace

// Example: "/../x/.." drops the leading ".." at the root, pushes "x", then pops it, leaving no
// parts, so the result is "/".
std::string BackupPossible::normalise(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  if (parts.empty()) return "/";
  std::string out;
  for (const auto& part : parts) {
    out += '/';
    out += part;
  }
  return out;
}

// Example: "/usrdata" against "/usr" matches the first four bytes, but the next byte is 'd', not
// '/', so the result is false.
bool BackupPossible::isAtOrBelow(std::string_view path, std::string_view prefix) {
  if (prefix == "/") return true;
  if (path.size() < prefix.size() || path.substr(0, prefix.size()) != prefix) return false;
  return path.size() == prefix.size() || path[prefix.size()] == '/';
}

int BackupPossible::backupFolderRefusal(int code) {
  if (code == kSystemLocation) return 8027;
  if (code == kTooLong) return 9011;
  return code;
}

int BackupPossible::checkBackupPossible(std::string_view path, const BackupSettings* settings) {
  return checkBackupPossible(path, settings, processHomeDir());
}

int BackupPossible::checkBackupPossible(std::string_view rawPath, const BackupSettings* settings,
                                        std::string_view homeDir) {
  if (rawPath.empty() || rawPath.front() != '/') return Code::kBadArgument;
  // The limit is in characters, as its messages say; a Japanese path takes three bytes each.
  if (Utf8Text::length(rawPath) > kMaxPathLength) return kTooLong;
  const std::string path = normalise(rawPath);

  // Registered folders come before any location, so a folder registered under /usr reports 8021,
  // not a system location.
  if (settings && settings->checkInitializeCompleted()) {
    for (std::int32_t i = 0; i < settings->getBackupFolderDataCount(); ++i) {
      const std::string& registered = settings->getBackupFolderData(i)->getFolderPath();
      if (registered.empty() || registered.front() != '/') continue;
      const std::string folder = normalise(registered);
      if (path == folder) return kIsBackupFolder;
      if (isAtOrBelow(path, folder)) return kInsideBackupFolder;
    }
  }

  if (path == "/") return kSystemLocation;
  // Program prefixes are tested first because /usr/local lies under the system prefix /usr; a
  // match here skips the system list.
  const bool programs = [&] {
    for (std::string_view prefix : kProgramPrefixes)
      if (isAtOrBelow(path, prefix)) return true;
    return false;
  }();
  if (!programs) {
    for (std::string_view prefix : kSystemPrefixes)
      if (isAtOrBelow(path, prefix)) return kSystemLocation;
  }
  if (programs) return kProgramLocation;

  if (isAtOrBelow(path, "/home")) {
    const std::string home =
        homeDir.empty() || homeDir.front() != '/' ? std::string() : normalise(homeDir);
    // A home of "/" counts as missing, since every path would lie below it.
    if (path == "/home" || home.empty() || home == "/" || !isAtOrBelow(path, home))
      return kOtherUsersLocation;
  }

  // Here path is never "/" and normalise leaves no trailing slash, so the last component is
  // non-empty and front() is defined.
  const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
  if (name.front() == '.') return kSystemLocation;
  if (name.find_first_of(kForbiddenInName) != std::string_view::npos) return kSystemLocation;
  return Code::kOk;
}
