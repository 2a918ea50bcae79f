/*
 * Wraps the owned tag list. A null tag is caught and logged before the list is reached. An add
 * failure goes to the caller's ErrorInfo when one is given, else to the log.
 */
#include "records/TagList.h"

#include "foundation/Error.h"
#include "foundation/ErrorInfo.h"
#include "foundation/Log.h"

int TagList::addTagData(const TagData* tag, ErrorInfo* errorInfo) {
  if (!tag) {
    TESSARA_LOG_ERROR("addTagData", Code::kBadArgument);
    return Code::kBadArgument;
  }
  int rc = tags_.add(tag);
  if (rc == Code::kOk) return rc;
  if (errorInfo) {
    errorInfo->setErrorInfo(rc, __FILE__, "addTagData", __LINE__, nullptr);
  } else {
    TESSARA_LOG_ERROR("addTagData", rc);
  }
  return rc;
}

int TagList::deleteTagData(std::int32_t index) {
  int rc = tags_.remove(index);
  if (rc != Code::kOk) TESSARA_LOG_ERROR("deleteTagData", rc);
  return rc;
}
