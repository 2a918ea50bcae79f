/*
 * Maps each non-empty path to its indices in list order. take() hands out the front index and
 * drops the key once its last index is gone, so empty() becomes true when every path has matched.
 */
#include "engine/PreviousRunIndex.h"

#include "records/BackupFileList.h"

PreviousRunIndex::PreviousRunIndex(const BackupFileList& base) : base_(base) {
  for (std::int32_t i = 0; i < base.getBackupFileDataCount(); ++i) {
    const std::string& path = base.getBackupFileData(i)->getFilePath();
    if (!path.empty()) byPath_[path].push_back(i);
  }
}

const BackupFileData* PreviousRunIndex::take(const std::string& path) {
  auto found = byPath_.find(path);
  if (found == byPath_.end()) return nullptr;
  std::int32_t index = found->second.front();
  found->second.pop_front();
  if (found->second.empty()) byPath_.erase(found);
  return base_.getBackupFileData(index);
}
