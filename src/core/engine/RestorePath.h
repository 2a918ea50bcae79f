#pragma once
#include <string>
#include <vector>

// Turning a restore entry's relative path from the service ("photos:2010:a.jpg") into a place
// inside the chosen destination. Any thread.
class RestorePath {
 public:
  // Splits at ":" into components. False (components cleared) when the path is empty or any
  // component is empty, ".", "..", or holds "/" or NUL: such a path could leave the
  // destination, so the entry is refused.
  static bool split(const std::string& relativePath, std::vector<std::string>& components);

  // Creates `path` as a folder (mode 0755) unless a folder is already there.
  // 0, or 1203 when it cannot be made or something other than a folder has the name.
  static int ensureFolder(const std::string& path);
};
