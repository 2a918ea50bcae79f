#pragma once
#include <cstdint>
#include <vector>

#include "records/BackupFileList.h"

// A run cut while requests were in flight: when none of the entries in flight carried the
// cancel, the first entry that was not started carries it, as with one request at a time.
// `count`: the entries the run took on, the first of the list.
inline void markFirstNotStartedCancelled(BackupFileList& entries, std::int32_t count,
                                         const std::vector<bool>& started) {
  for (std::int32_t i = 0; i < count; ++i) {
    if (!started[static_cast<std::size_t>(i)]) {
      entries.getBackupFileData(i)->setErrorStatus('1');
      return;
    }
  }
}
