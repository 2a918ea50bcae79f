#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runs/ORBRestoreState2WindowController.h"
#include "runs/RunManagement.h"

// Keeps the restore run controllers of the process: starts runs, answers whether a run is
// going, forwards cancels, shows finished runs, and drops a controller when it closes. At most
// one running controller per client restore id. Main thread only; the shared records are owned
// by the caller and set after login.
class ORBRestoreManagement : public RunManagement<ORBRestoreState2WindowController> {
 public:
  ORBRestoreManagement(MainThread& mainThread, AutobackupService& service, RunHistoryStore& store,
                       RunHost* host = nullptr, RunProgress* progress = nullptr);

  void setRestoreHistoryList(SharedHistoryList* history) { m_p_cRestoreHistoryList = history; }

  // '0' none running (or one in mode '1'), '2' running, '3' cancel requested.
  char checkExecRestore(const std::string& clientRestoreId) const;
  bool checkDispRestore(const std::string& clientRestoreId) const;

  // Starts a restore of `record` (in the shared restore history list) with its entries, which
  // the controller takes over. 0 also when that id already runs; 1004 when the record's to
  // folder is not a local folder; 1001 before the shared records are set. `execution` is not
  // used: every restore counts as started by the user.
  int execRestore(HistoryData* record, std::unique_ptr<BackupFileList> list, char execution,
                  std::function<void(ORBRestoreState2WindowController&)> completed = nullptr);
  void cancelRestore(const std::string& clientRestoreId);

  ORBRestoreState2WindowController* dispRestore(
      HistoryData* record, std::function<void(ORBRestoreState2WindowController&)> loaded = nullptr);

  void disposedRestore(const std::string& clientRestoreId);

 private:
  SharedHistoryList* m_p_cRestoreHistoryList = nullptr;
};
