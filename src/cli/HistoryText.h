#pragma once
#include <string>

#include "runs/HistoryRepair.h"

class BackupFileData;
class HistoryData;
class HistoryList;
class JsonObject;

// How the history commands show records: "YYYY/MM/DD hh:mm:ss" dates and the status texts of
// the state windows.
namespace HistoryText {

std::string dateText(const std::string& datetime14);
std::string statusText(const HistoryData& entry);
// Shows the entries that a process which ended first left at "実行中" as the state windows
// do, when no process runs anything now (`nobodyRuns`: nobody holds the instance lock). The
// file is not written: this process does not hold the lock.
void repairForDisplay(HistoryList& list, const HistoryRepair::ClientId& id, bool nobodyRuns);
JsonObject backupEntry(const HistoryData& entry);
JsonObject restoreEntry(const HistoryData& entry);
JsonObject fileEntry(const BackupFileData& file);

}  // namespace HistoryText
