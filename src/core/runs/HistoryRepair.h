#pragma once
#include <functional>
#include <string>
#include <vector>

class HistoryData;
class HistoryList;
class SharedHistoryList;

// Entries of a backup or restore history that still say '0' "実行中" although no run of
// theirs is going (the process that ran them ended first). Pure list work: the caller holds
// the list's lock (SharedHistoryList) and decides whether the change is saved.
class HistoryRepair {
 public:
  // The client id of an entry (client autobackup id or client restore id).
  using ClientId = std::function<const std::string&(const HistoryData&)>;

  static const std::string& backupId(const HistoryData& entry);
  static const std::string& restoreId(const HistoryData& entry);

  // The ids of the entries that say '0' and whose run is not going (`running` answers for an
  // id). Taken on the thread that owns the run managers; entries added later are never among
  // them, so a run that starts meanwhile is not repaired.
  static std::vector<std::string> leftRunning(
      const HistoryList& list, const ClientId& id,
      const std::function<bool(const std::string&)>& running);

  // The repair of a history opened afresh: every entry of `ids` still at '0' becomes '2' "未完了"
  // with error status '9' "(不慮の事態)". Whether anything changed.
  static bool markInterrupted(HistoryList& list, const ClientId& id,
                              const std::vector<std::string>& ids);

  // The repair while a state window is shown: an entry of `ids` still at '0' without an end
  // time becomes '2' (error status '9' unless one is set); with an end time '1'. Whether
  // anything changed.
  static bool markEnded(HistoryList& list, const ClientId& id, const std::vector<std::string>& ids);

  // markInterrupted under the list's lock, saved when something changed; `changed` tells
  // whether it did. Returns the save's code (0 when nothing was saved). Any thread.
  static int markInterruptedAndSave(SharedHistoryList& history, const ClientId& id,
                                    const std::vector<std::string>& ids, bool& changed);
};
