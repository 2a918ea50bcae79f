#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

class BackupFileData;
class BackupFileList;

// The entries of the previous run of a backup folder, found by path. Each entry matches at
// most once: take() hands out the first not yet taken entry with that exact path (byte
// comparison), so a path listed twice meets the earlier entry first. Entries with an empty
// path never match. The base list must outlive the index and stay unchanged.
class PreviousRunIndex {
 public:
  explicit PreviousRunIndex(const BackupFileList& base);

  bool empty() const { return byPath_.empty(); }
  // Null when no entry with this path is left.
  const BackupFileData* take(const std::string& path);

 private:
  const BackupFileList& base_;
  std::unordered_map<std::string, std::deque<std::int32_t>> byPath_;
};
