#pragma once
#include <string>
#include <string_view>

// The backup-and-replace save shared by every local binary file (settings, histories, cookie,
// schedule, read notices). Beside F ("...dat") it uses O ("...old") and T ("...tmp"). T is
// written, fsync'ed and renamed over F, so F never goes missing; the directory is synced after
// the rename. Files are created 0600. Result codes 1101/1103/1104/1105; failures are logged
// with the operation "save".
class SafeSave {
 public:
  static int save(const std::string& path, std::string_view content);

  // Where `load` should read: `path` when it exists, else its ".old" copy when only that
  // survived an interrupted save, else `path` (which then does not exist).
  static std::string pathForLoad(const std::string& path);

  // Reads a whole file. 1004 when it does not exist, 1101 when it cannot be opened,
  // 1102 on a read error.
  static int readAll(const std::string& path, std::string& out);

  static std::string oldPath(const std::string& path);  // "dat" -> "old"
  static std::string tmpPath(const std::string& path);  // "dat" -> "tmp"
};
