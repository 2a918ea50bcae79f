#pragma once
#include <string>

class BackupFileData;
class HistoryData;
class JsonObject;

// How the history commands show records: "YYYY/MM/DD hh:mm:ss" dates and the status texts of
// the state windows.
namespace HistoryText {

std::string dateText(const std::string& datetime14);
std::string statusText(const HistoryData& entry);
JsonObject backupEntry(const HistoryData& entry);
JsonObject restoreEntry(const HistoryData& entry);
JsonObject fileEntry(const BackupFileData& file);

}  // namespace HistoryText
