#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "runs/RunController.h"

class BackupFileList;

// One backup run of one backup folder (or a finished run shown again). Created by
// ORBBackupManagement on the main thread with the run's record, which sits in the shared
// backup history list and must stay there while the controller exists. Every public method
// is for the main thread; the work runs on a worker thread of its own.
class ORBBackupState2WindowController : public RunController {
 public:
  // mode: '1' automatic, '2' by the user, '4' display only.
  // includeHidden: the backup settings' hidden-file option at the start.
  ORBBackupState2WindowController(RunEnvironment environment, HistoryData* record, char mode,
                                  bool includeHidden);
  ~ORBBackupState2WindowController() override;

  const std::string& getClientAutobackupId() const { return getClientId(); }

  // Told once at the end of the run, on the main thread, whatever its outcome.
  void setBackupCompletedEvent(std::function<void(ORBBackupState2WindowController&)> event) {
    m_backupCompleted = std::move(event);
  }

  // Starts the run unless the mode is '4'.
  void exec();
  void asyncAutobackup();

  // A finished run: loads its record's destination path and the current page of its detail
  // list on a worker, then `loaded` runs on the main thread. Resets to page 1.
  void disp(std::function<void(ORBBackupState2WindowController&)> loaded = nullptr);
  // Loads another page of a finished run (100 entries), then `loaded`.
  void loadPage(int page, std::function<void(ORBBackupState2WindowController&)> loaded = nullptr);

  // The entries: the live list of the run (REQUIRES: after report -8 only paths and names may
  // be read while the run goes), or the loaded page of a finished run.
  const BackupFileList& getBackupFileList() const;

  // Status texts, main thread.
  std::string getFileCountText() const;
  std::string getFileSizeText() const;
  // "実行中", "現在%dファイル中%dファイルが完了しています。", or after the run its status
  // text (e.g. "未完了(中断)").
  std::string getStatusText() const;
  // Refreshes nothing by itself here: the status texts are computed on demand.
  void tmrStatus_Tick() {}

  int getAutobackupErrorCode() const { return m_iAutobackupErrorCode.load(); }
  bool isAutobackupBusy() const { return m_bAutobackupIsBusy.load(); }

  // The job (worker thread).
  void bwAutobackup_DoWork();
  void bwAutobackup_ProgressChanged(const RunReport& report) { applyReport(report); }
  void bwAutobackup_RunWorkerCompleted();

 private:
  std::atomic<bool>& m_bAutobackupIsBusy = busy_;
  std::atomic<bool>& m_bAutobackupCancellationPending = cancelPending_;
  std::atomic<int>& m_iAutobackupErrorCode = errorCode_;

  bool includeHidden_;
  std::unique_ptr<BackupFileList> m_p_cBackupFileList;
  std::function<void(ORBBackupState2WindowController&)> m_backupCompleted;
};
