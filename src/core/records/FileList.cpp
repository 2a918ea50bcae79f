/*
 * Thin wrappers that pass adds and deletes to the owned list and log any nonzero code under the
 * method's name.
 */
#include "records/FileList.h"

#include "foundation/Error.h"
#include "foundation/Log.h"

int FileList::addFileData(const FileData* file) {
  int rc = files_.add(file);
  if (rc != Code::kOk) TESSARA_LOG_ERROR("addFileData", rc);
  return rc;
}

int FileList::deleteFileData(std::int32_t index) {
  int rc = files_.remove(index);
  if (rc != Code::kOk) TESSARA_LOG_ERROR("deleteFileData", rc);
  return rc;
}
