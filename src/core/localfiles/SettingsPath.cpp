/*
 * Builds the path of a per-user file from a base directory, an optional account subdirectory and a
 * file name, creating each directory on the way and returning a code after one log line on any
 * failure.
 */
#include "localfiles/SettingsPath.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "foundation/Error.h"
#include "foundation/Log.h"

namespace {

// The account id comes from the service: it must name one directory below the base and
// nothing else.
bool isSingleComponent(const std::string& name) {
  // The NUL check matters because std::string can hold one, and c_str would silently cut the path
  // there.
  return name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Private: these directories hold the session cookie and the users' histories.
bool ensureDirectory(const std::string& path) {
  struct stat st {};
  // An existing non-directory fails without trying mkdir.
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  // EEXIST with a directory now present covers one made by another process between the stat and
  // the mkdir.
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool workingDirectory(std::string& out) {
  // realpath with nullptr allocates its result; the unique_ptr frees it on every return.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(".", nullptr), &std::free);
  if (!real) return false;
  out = real.get();
  return true;
}

}  // namespace

int getSettingsFilepath(std::string& out, const std::string& saveDirPath,
                        const std::string& accountId, bool perAccount, const char* fileName,
                        const char* function) {
  // Cleared first so that every failure path leaves `out` empty.
  out.clear();
  if (!function) function = "getSettingsFilepath";
  if (!fileName || (perAccount && !isSingleComponent(accountId))) {
    Log::writeErrorLog(__FILE__, function, __LINE__, Error::getErrorMessage(Code::kBadArgument));
    return Code::kBadArgument;
  }

  std::string directory;
  if (!saveDirPath.empty()) {
    directory = saveDirPath;
    if (!ensureDirectory(directory)) {
      Log::writeErrorLog(__FILE__, function, __LINE__, Error::getErrorMessage(Code::kDirCreate),
                         directory.c_str());
      return Code::kDirCreate;
    }
  } else if (!workingDirectory(directory)) {
    Log::writeErrorLog(__FILE__, function, __LINE__, Error::getErrorMessage(Code::kDirCreate));
    return Code::kDirCreate;
  }

  // perAccount with an empty accountId passes validation above and lands the file in the base
  // directory.
  if (perAccount && !accountId.empty()) {
    if (directory.empty() || directory.back() != '/') directory += '/';
    directory += accountId;
    if (!ensureDirectory(directory)) {
      Log::writeErrorLog(__FILE__, function, __LINE__, Error::getErrorMessage(Code::kDirCreate),
                         directory.c_str());
      return Code::kDirCreate;
    }
  }

  // Example: saveDirPath "/d/", accountId "u", fileName "s.dat" gives "/d/u/s.dat" with no doubled
  // slash.
  if (directory.empty() || directory.back() != '/') directory += '/';
  out = directory + fileName;
  return Code::kOk;
}
