/*
 * Adds, finds and removes history entries held in an owned list. Lookups scan from the head and
 * compare the one id field chosen by kind.
 */
#include "records/HistoryList.h"

#include "foundation/Error.h"
#include "foundation/Log.h"

int HistoryList::addHistoryData(const HistoryData* entry, char position) {
  // Every position other than kAtHead, kAtTail included, inserts at size(), which appends.
  int rc = entries_.insert(entry, position == kAtHead ? 0 : entries_.size());
  if (rc != Code::kOk) TESSARA_LOG_ERROR("addHistoryData", rc);
  return rc;
}

std::int32_t HistoryList::getHistoryDataIndex(char kind, std::string_view id) const {
  if (kind != kByClientRestoreId && kind != kByClientAutobackupId) return -1;
  for (std::int32_t i = 0; i < entries_.size(); ++i) {
    const HistoryData* entry = entries_.get(i);
    const std::string& value =
        kind == kByClientRestoreId ? entry->getClientRestoreId() : entry->getClientAutobackupId();
    if (value == id) return i;
  }
  return -1;
}

HistoryData* HistoryList::getHistoryData(char kind, std::string_view id) const {
  // A -1 from a failed lookup lies outside get()'s range, so the result is null.
  return entries_.get(getHistoryDataIndex(kind, id));
}

int HistoryList::deleteHistoryData(std::int32_t index) {
  int rc = entries_.remove(index);
  if (rc != Code::kOk) TESSARA_LOG_ERROR("deleteHistoryData", rc);
  return rc;
}
