#pragma once
#include <functional>
#include <string>

class BackupFolderData;
class BackupSettings;
class HistoryList;
class ORBBackupManagement;

// Whether backups of the configured folders run, which the settings changes and the runs by the
// user ask before they go. A folder's run is known by the client autobackup id stored with it.
namespace BackupRunGuard {

inline constexpr int kUserRunRefused = 8004;         // run now, remove a folder
inline constexpr int kSettingsChangeRefused = 8005;  // switches, timing, destination

// The run answer for a client autobackup id: '0' none, '1' automatic, '2' by the user,
// '3' cancel requested.
using RunAnswer = std::function<char(const std::string& clientAutobackupId)>;

// The answers of this process's backup manager (main thread; `management` outlives the answer).
RunAnswer answerOf(const ORBBackupManagement& management);
// The answers another process's runs leave in the saved history: the newest entry of the id,
// when it still says '0', gives its exec mode. Only meaningful while some process owns the
// data directory (entries of an ended process stay at '0' until repaired).
RunAnswer answerOfSaved(const HistoryList& history);

// The answer for the folder's stored id; '0' when it has none.
char folderAnswer(const BackupFolderData& folder, const RunAnswer& answer);
// A backup counts as running when some folder has an id whose answer is not '0'.
bool anyFolderRunning(const BackupSettings& settings, const RunAnswer& answer);

}  // namespace BackupRunGuard
