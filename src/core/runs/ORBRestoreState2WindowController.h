#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "runs/RunController.h"

class BackupFileList;

// One restore run (or a finished one shown again). Created by ORBRestoreManagement on the main
// thread with the run's record, which sits in the shared restore history list and must stay
// there while the controller exists, and the entries to restore, which it takes over. Every
// public method is for the main thread; the work runs on a worker thread of its own.
class ORBRestoreState2WindowController : public RunController {
 public:
  // mode: '2' a run, '4' display only. list may be null (display only).
  ORBRestoreState2WindowController(RunEnvironment environment, HistoryData* record,
                                   std::unique_ptr<BackupFileList> list, char mode);
  ~ORBRestoreState2WindowController() override;

  const std::string& getClientRestoreId() const { return getClientId(); }

  void setRestoreCompletedEvent(std::function<void(ORBRestoreState2WindowController&)> event) {
    m_restoreCompleted = std::move(event);
  }

  void exec();
  void asyncRestore();

  // A finished run: loads the current page of its detail list on a worker, then `loaded`.
  void disp(std::function<void(ORBRestoreState2WindowController&)> loaded = nullptr);
  void loadPage(int page, std::function<void(ORBRestoreState2WindowController&)> loaded = nullptr);

  // The live list (REQUIRES: while the run goes only the relative paths may be read), or the
  // loaded page of a finished run.
  const BackupFileList& getBackupFileList() const;

  // "現在%dファイル中%dファイルが完了しています。", or after the run its status text.
  std::string getStatusText() const;
  void tmrStatus_Tick() {}

  int getRestoreErrorCode() const { return m_iRestoreErrorCode.load(); }
  bool isRestoreBusy() const { return m_bRestoreIsBusy.load(); }

  void bwRestore_DoWork();
  void bwRestore_ProgressChanged(const RunReport& report) { applyReport(report); }
  void bwRestore_RunWorkerCompleted();

 private:
  std::atomic<bool>& m_bRestoreIsBusy = busy_;
  std::atomic<bool>& m_bRestoreCancellationPending = cancelPending_;
  std::atomic<int>& m_iRestoreErrorCode = errorCode_;

  std::unique_ptr<BackupFileList> m_p_cBackupFileList;
  std::atomic<bool> ran_{false};
  std::function<void(ORBRestoreState2WindowController&)> m_restoreCompleted;
};
