#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The backup-and-replace save shared by every local binary file (settings, histories, cookie,
// schedule, read notices). Beside F ("...dat") it uses O ("...old") and T ("...tmp"). T is
// written, fsync'ed and renamed over F, so F never goes missing; the directory is synced after
// the rename. Files are created 0600. Result codes 1101/1103/1104/1105; failures are logged
// with the operation "save".
// REQUIRES: saves of one path are serialised by the caller (T is shared by them).
class SafeSave {
 public:
  // 0 when F holds `content`. On failure F still holds its previous content (or, when F was
  // missing and only O survived an earlier interrupted save, O is put back as F).
  // Codes: 1104 deleting O or T failed, 1101/1102/1103 copying F to O failed (only where a hard
  // link is impossible), 1101 T cannot be created, 1103 writing or flushing T failed, 1105 the
  // rename failed. 1104 after the rename means F has the new content but O could not be removed.
  static int save(const std::string& path, std::string_view content);

  // Where `load` should read: `path` when it exists, else its ".old" copy when only that
  // survived an interrupted save, else `path` (which then does not exist).
  static std::string pathForLoad(const std::string& path);

  // The most any data file may hold; a format that allows less passes its own bound.
  static constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;
  // Reads a whole file. 1004 when it does not exist, 1101 when it cannot be opened,
  // 1102 on a read error, when it is not a regular file (a FIFO is opened without waiting)
  // or when it holds more than `maxBytes`.
  static int readAll(const std::string& path, std::string& out,
                     std::size_t maxBytes = kMaxFileBytes);

  static std::string oldPath(const std::string& path);  // "dat" -> "old"
  static std::string tmpPath(const std::string& path);  // "dat" -> "tmp"

  // Test seam: when set, it is asked before each step of `save` ("deleteOld", "link",
  // "copy", "deleteTmp", "open", "write", "fsync", "rename", "restore") and a true answer makes
  // that step fail as if the system call had. nullptr (the default) turns it off.
  using FaultHook = bool (*)(std::string_view step);
  static void setFaultHookForTest(FaultHook hook);
};
