/*
 * Places a service relative path inside the destination folder without letting it escape. split
 * refuses any component that could climb out or name a subfolder. openFolder opens or creates one
 * level at a time with O_NOFOLLOW, and isLink tells a link apart from other failures.
 * temporaryName builds a name beside the destination that stays within NAME_MAX bytes.
 */
#include "engine/RestorePath.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>

bool RestorePath::split(const std::string& relativePath, std::vector<std::string>& components) {
  components.clear();
  if (relativePath.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t colon = relativePath.find(':', start);
    std::string part =
        relativePath.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // For example, "a::b" has an empty component and "a:x/y" holds a slash, so both are refused.
    // The two-byte std::string is needed because a plain "/\0" literal would end at the NUL.
    if (part.empty() || part == "." || part == ".." ||
        part.find_first_of(std::string("/\0", 2)) != std::string::npos) {
      components.clear();
      return false;
    }
    components.push_back(std::move(part));
    if (colon == std::string::npos) return true;
    start = colon + 1;
  }
}

RestorePath::Open RestorePath::openFolder(int dirFd, const std::string& name, int& folderFd) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  // O_NOFOLLOW makes openat fail when the name is a symbolic link, which is why isLink is checked
  // afterwards.
  folderFd = ::openat(dirFd, name.c_str(), kFlags);
  // Another process may make it in between; it must be a folder all the same.
  if (folderFd < 0 && errno == ENOENT &&
      (::mkdirat(dirFd, name.c_str(), 0755) == 0 || errno == EEXIST)) {
    // This second open still has O_DIRECTORY, so a file that someone else made under this name
    // fails here instead of being used as a folder.
    folderFd = ::openat(dirFd, name.c_str(), kFlags);
  }
  if (folderFd >= 0) return Open::kOk;
  return isLink(dirFd, name) ? Open::kLink : Open::kFailed;
}

std::string RestorePath::temporaryName(const std::string& name, long long seconds, int attempt) {
  constexpr std::size_t kNameMax = NAME_MAX;
  std::string suffix = "." + std::to_string(seconds);
  if (attempt > 0) suffix += "-" + std::to_string(attempt);
  // Example: suffix ".123-2" is 6 bytes, so at most 249 bytes of the name are kept.
  std::size_t keep = std::min(name.size(), kNameMax - suffix.size());
  // Steps back over UTF-8 continuation bytes (10xxxxxx) so that the cut lands at the start of a
  // character.
  while (keep > 0 && keep < name.size() &&
         (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
    --keep;
  }
  return name.substr(0, keep) + suffix;
}

bool RestorePath::isLink(int dirFd, const std::string& name) {
  struct stat st {};
  return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}
