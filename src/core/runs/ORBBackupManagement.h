#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runs/ORBBackupState2WindowController.h"
#include "runs/RunManagement.h"

class BackupSettings;

// Keeps the backup run controllers of the process: starts runs, answers whether a run is going,
// forwards cancels, shows finished runs, and drops a controller when it closes. At most one
// running controller per client autobackup id. Main thread only; the shared records are owned
// by the caller and set after login.
class ORBBackupManagement : public RunManagement<ORBBackupState2WindowController> {
 public:
  // host and progress may be null (do-nothing defaults).
  ORBBackupManagement(MainThread& mainThread, AutobackupService& service, RunHistoryStore& store,
                      RunHost* host = nullptr, RunProgress* progress = nullptr);

  void setBackupSettings(const BackupSettings* settings) { m_p_cBackupSettings = settings; }
  void setBackupHistoryList(SharedHistoryList* history) { m_p_cBackupHistoryList = history; }

  // '0' none running, '1' automatic run, '2' run by the user, '3' cancel requested.
  char checkExecBackup(const std::string& clientAutobackupId) const;
  bool checkDispBackup(const std::string& clientAutobackupId) const;

  // Starts a run of `record` (in the shared history list; execution '1' automatic, '2' by the
  // user). 0 also when a run with that id is already going (nothing started); 1004 when the
  // from-folder is not there or the to-file id is empty; 1001 before the shared records are
  // set. `completed` is told on the main thread when the run ends, whatever its outcome.
  int execBackup(HistoryData* record, char execution,
                 std::function<void(ORBBackupState2WindowController&)> completed = nullptr);
  void cancelBackup(const std::string& clientAutobackupId);

  // The controller of a run for display: the running or kept one, else a new display-only one
  // that loads the run's detail list (`loaded` then runs). Null before the records are set.
  ORBBackupState2WindowController* dispBackup(
      HistoryData* record, std::function<void(ORBBackupState2WindowController&)> loaded = nullptr);

  // A controller closed: it leaves the list (and is destroyed).
  void disposedBackup(const std::string& clientAutobackupId);

 private:
  const BackupSettings* m_p_cBackupSettings = nullptr;
  SharedHistoryList* m_p_cBackupHistoryList = nullptr;
};
