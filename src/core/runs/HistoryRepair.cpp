/*
 * Finds history entries stuck at '0' whose runs are not going and rewrites their status.
 * leftRunning collects their client ids once. markInterrupted or markEnded then rewrite only
 * entries that are still at '0' and whose id is in that list, so an entry whose status changed in
 * between is left alone.
 */
#include "runs/HistoryRepair.h"

#include <algorithm>

#include "engine/SharedHistoryList.h"
#include "records/HistoryList.h"

namespace {

constexpr char kRunning = '0';
constexpr char kDone = '1';
constexpr char kNotDone = '2';
constexpr char kUnexpected = '9';

template <class Apply>
bool forEachListed(HistoryList& list, const HistoryRepair::ClientId& id,
                   const std::vector<std::string>& ids, Apply apply) {
  bool changed = false;
  for (std::int32_t i = 0; i < list.getHistoryDataCount(); ++i) {
    HistoryData* entry = list.getHistoryData(i);
    // Both checks are needed: an id can repeat across entries, and only those still at '0' are
    // rewritten.
    if (!entry || entry->getStatus() != kRunning) continue;
    const std::string& key = id(*entry);
    if (std::find(ids.begin(), ids.end(), key) == ids.end()) continue;
    apply(*entry);
    changed = true;
  }
  return changed;
}

}  // namespace

const std::string& HistoryRepair::backupId(const HistoryData& entry) {
  return entry.getClientAutobackupId();
}

const std::string& HistoryRepair::restoreId(const HistoryData& entry) {
  return entry.getClientRestoreId();
}

std::vector<std::string> HistoryRepair::leftRunning(
    const HistoryList& list, const ClientId& id,
    const std::function<bool(const std::string&)>& running) {
  std::vector<std::string> ids;
  for (std::int32_t i = 0; i < list.getHistoryDataCount(); ++i) {
    const HistoryData* entry = list.getHistoryData(i);
    if (!entry || entry->getStatus() != kRunning) continue;
    const std::string& key = id(*entry);
    // An id is added once per stuck entry, so it can appear more than once.
    if (!running(key)) ids.push_back(key);
  }
  return ids;
}

bool HistoryRepair::markInterrupted(HistoryList& list, const ClientId& id,
                                    const std::vector<std::string>& ids) {
  return forEachListed(list, id, ids, [](HistoryData& entry) {
    entry.setStatus(kNotDone);
    // Any earlier error status is overwritten with '9'.
    entry.setErrorStatus(kUnexpected);
  });
}

bool HistoryRepair::markEnded(HistoryList& list, const ClientId& id,
                              const std::vector<std::string>& ids) {
  return forEachListed(list, id, ids, [](HistoryData& entry) {
    // Example: an entry at '0' with an end time becomes '1' whatever its error status. One without
    // an end time and with error status 0 becomes '2' with '9'.
    if (entry.getEndAt().empty()) {
      entry.setStatus(kNotDone);
      if (entry.getErrorStatus() == 0) entry.setErrorStatus(kUnexpected);
    } else {
      entry.setStatus(kDone);
    }
  });
}

int HistoryRepair::markInterruptedAndSave(SharedHistoryList& history, const ClientId& id,
                                          const std::vector<std::string>& ids, bool& changed) {
  changed = false;
  // The lambda runs inside change, under the list's lock. The save follows only when it reported a
  // change, so an untouched list is not written.
  history.change([&](HistoryList& list) { changed = markInterrupted(list, id, ids); });
  return changed ? history.save() : 0;
}
