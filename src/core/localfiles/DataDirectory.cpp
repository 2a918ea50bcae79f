/*
 * Resolves and enters the per-user data directory: resolve builds an absolute path from the given
 * name or the environment, enter creates it through makeDirs and changes into it, and absolutePath
 * normalises slashes for both.
 */
#include "localfiles/DataDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "foundation/Error.h"

namespace {

// Creates each missing component 0700; existing ones are left as they are.
bool makeDirs(const std::string& path) {
  std::size_t pos = 0;
  // Each prefix ending before a '/' is tried with mkdir: "/a/b" gives "", "/a", "/a/b", and the
  // empty one from the leading slash is skipped; EEXIST is accepted, so the final stat is what
  // rejects a file standing in the way.
  while (pos <= path.size()) {
    std::size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    const std::string partial = path.substr(0, next);
    if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    pos = next + 1;
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string envOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  // A variable set to "" counts as unset.
  return value && *value ? std::string(value) : fallback;
}

}  // namespace

namespace DataDirectory {

std::string workingDirectory() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

std::string absolutePath(const std::string& path, const std::string& baseDir) {
  if (path.empty()) return "";
  const std::string full = path[0] == '/' ? path : baseDir + "/" + path;
  std::string out;
  for (char c : full) {
    // Example: "a//b/" with base "/x" becomes "/x/a/b"; "/" alone stays "/" because the
    // trailing-slash loop keeps one character.
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string resolve(const std::optional<std::string>& given, const std::string& startDir) {
  if (given && !given->empty()) return absolutePath(*given, startDir);
  const std::string home = envOr("HOME", "/");
  return absolutePath(envOr("XDG_DATA_HOME", home + "/.local/share") + "/" + kName, startDir);
}

int enter(const std::string& dir, std::string& entered) {
  struct stat st {};
  // Checked before makeDirs so that only a directory made here is chmod'ed; an existing one keeps
  // its mode.
  const bool existed = ::stat(dir.c_str(), &st) == 0;
  if (!makeDirs(dir) || (!existed && ::chmod(dir.c_str(), 0700) != 0) ||
      ::chdir(dir.c_str()) != 0) {
    return Code::kDirCreate;
  }
  // Read back from the system so that links in `dir` are resolved.
  entered = workingDirectory();
  return Code::kOk;
}

}  // namespace DataDirectory
