#include "engine/RestorePath.h"

#include <sys/stat.h>

#include <cerrno>

#include "foundation/Error.h"

bool RestorePath::split(const std::string& relativePath, std::vector<std::string>& components) {
  components.clear();
  if (relativePath.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t colon = relativePath.find(':', start);
    std::string part =
        relativePath.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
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

int RestorePath::ensureFolder(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? Code::kOk : Code::kDirCreate;
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) {
    // Another process may have made it in between; it must be a folder all the same.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Code::kOk;
  }
  return Code::kDirCreate;
}
