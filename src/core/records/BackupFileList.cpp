/*
 * Adds and deletes entries through the owned list, and logs any non-zero code before returning it
 * unchanged to the caller.
 */
#include "records/BackupFileList.h"

#include "foundation/Error.h"
#include "foundation/Log.h"

int BackupFileList::addBackupFileData(const BackupFileData* file) {
  int rc = files_.add(file);
  if (rc != Code::kOk) TESSARA_LOG_ERROR("addBackupFileData", rc);
  return rc;
}

int BackupFileList::deleteBackupFileData(std::int32_t index) {
  int rc = files_.remove(index);
  if (rc != Code::kOk) TESSARA_LOG_ERROR("deleteBackupFileData", rc);
  return rc;
}
