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

  enum class Open {
    kOk,
    kLink,    // a symbolic link has the name: following it could leave the destination
    kFailed,  // cannot be made, or something other than a folder has the name
  };
  // Opens the folder `name` inside the open folder `dirFd`, making it (mode 0755) when it is
  // missing, and never through a symbolic link. On kOk, `folderFd` is a new descriptor the
  // caller closes.
  static Open openFolder(int dirFd, const std::string& name, int& folderFd);

  // The name of the temporary file beside `name`: "<name>.<seconds>", with "-<attempt>" after
  // a first try found the name taken. A name too long for that (the system allows 255 bytes)
  // is cut to fit, at a whole UTF-8 character, so that a long name can still be restored.
  static std::string temporaryName(const std::string& name, long long seconds, int attempt);

  // Whether `name` inside the open folder `dirFd` is a symbolic link.
  static bool isLink(int dirFd, const std::string& name);
};
