/*
 * Forwards adds and deletes to the owned list of restore points and logs each failing code under
 * the method's name.
 */
#include "records/RestorePointList.h"

#include "foundation/Error.h"
#include "foundation/Log.h"

int RestorePointList::addRestorePointData(const RestorePointData* point) {
  int rc = points_.add(point);
  if (rc != Code::kOk) TESSARA_LOG_ERROR("addRestorePointData", rc);
  return rc;
}

int RestorePointList::deleteRestorePointData(std::int32_t index) {
  int rc = points_.remove(index);
  if (rc != Code::kOk) TESSARA_LOG_ERROR("deleteRestorePointData", rc);
  return rc;
}
