#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

class BackupFolderData;
class BackupSettings;
class HistoryData;
class ORBBackupState2WindowController;
class Clock;
class MainThread;
class ORBBackupManagement;
class RunHost;
class SharedHistoryList;

// The automatic backup of the signed-in account: the once-a-minute due test, the round over
// the backup folders (one run at a time, each recorded at the head of the backup history),
// and the repair of the history at login. Used by the desktop program and the CLI daemon.
// Main thread only; everything it is given is owned by the caller and outlives it.
class AutobackupTrigger {
 public:
  // host may be null (failures are then only logged).
  AutobackupTrigger(MainThread& mainThread, BackupSettings& settings, SharedHistoryList& history,
                    ORBBackupManagement& management, RunHost* host, Clock& clock);

  // Called once a minute: starts a round when the timing is due now and none is going. After
  // startMinuteWatch it also looks at the minutes since the previous tick: a due minute that
  // a late tick skipped (at most kCatchUpMinutes ago) still starts the round; after a longer
  // gap (the machine slept) the runs missed are recorded as at login, and 8022 shown.
  void tmrBackup_Tick();
  // The minute check remembers from now on the last minute it looked at (the desktop program
  // calls it at login, after the history repair).
  void startMinuteWatch();
  static constexpr long long kCatchUpMinutes = 10;
  // Starts the run of the folder at the current index, or ends the round.
  void searchBackupFolderData();
  // A run of the round has ended (whatever its outcome): on to the next folder.
  void completedBackup();
  // Logout: the round stops after the run that is going.
  void cancelAutobackup() { m_iExecBackupFolderIdx = -2; }

  // At login, when the settings are set up: stale running entries are closed, and every
  // folder of the saved schedule that missed its last due time gets a "未実行" entry. changed
  // tells whether the history was changed (the caller then shows 8022). 0 or a code.
  int adjustAutobackupHistory(bool& changed);

  // A run of one backup folder started by the user (exec mode '2'): refused with 8004 while any
  // backup folder has a run going; otherwise the folder gets a new client autobackup id (the
  // settings are saved), a record goes to the head of the history, and the run starts.
  // `completed` is told when it ends. 0, 9999 (logged) for a bad index, or the code of the
  // failing step (a failed start leaves the record '2' / '9'; the caller shows the code).
  int execUserBackup(std::int32_t folderIndex,
                     std::function<void(ORBBackupState2WindowController&)> completed = nullptr);
  // The same for a caller without a trigger (the backup settings window); `now` stamps the
  // record. Main thread only.
  static int execUserBackup(BackupSettings& settings, SharedHistoryList& history,
                            ORBBackupManagement& management, std::time_t now,
                            std::int32_t folderIndex,
                            std::function<void(ORBBackupState2WindowController&)> completed);

  // -1 idle, -2 round cancelled, 0.. index of the folder whose run is going.
  std::int32_t getExecBackupFolderIdx() const { return m_iExecBackupFolderIdx; }

  static bool isLeapYear(int year);
  static int getLastDay(int year, int month);

 private:
  // New id for the folder (stored and saved when mayStart) and a record at the history's head.
  static int addRunRecord(BackupSettings& settings, SharedHistoryList& history,
                          BackupFolderData& folder, const std::string& now, bool mayStart,
                          char execMode, HistoryData*& record);
  // Ends the round at a folder that could not be prepared.
  void failPreparation(int code);
  // Tells the host that a run of the round ended, with a copy of its record.
  void reportEnded(const HistoryData* record);
  void startRound();
  // The minutes after the last one looked at and before now: whether one was due; sets
  // `missed` for a gap too long to catch up.
  bool dueSinceLastTick(long long nowMinute, bool& missed);

  MainThread& mainThread_;
  BackupSettings& settings_;
  SharedHistoryList& history_;
  ORBBackupManagement& management_;
  RunHost* host_;
  Clock& clock_;
  std::int32_t m_iExecBackupFolderIdx = -1;
  bool watching_ = false;
  long long lastMinute_ = 0;        // minutes since the epoch
  long long lastRoundMinute_ = -1;  // the minute the last automatic round started in
  // Jobs queued on the main thread check this before touching the trigger.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
