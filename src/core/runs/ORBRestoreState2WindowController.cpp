/*
 * Runs one restore on a worker thread and, for a finished restore, loads its stored detail list a
 * page at a time. exec leads through prepareRun to bwRestore_DoWork on the worker, which drives a
 * RestoreEngine over the owned entry list with the shared counters and cancel flag.
 * bwRestore_RunWorkerCompleted then runs on the main thread, writes the end state into the history
 * record, calls the completed event and finishes the run. disp and loadPage use the same worker to
 * query the store and hand the page to the base class.
 */
#include "runs/ORBRestoreState2WindowController.h"

#include "engine/RestoreEngine.h"
#include "engine/RunHistoryStore.h"
#include "engine/SharedHistoryList.h"
#include "foundation/Common.h"
#include "foundation/Error.h"
#include "records/BackupFileList.h"
#include "records/HistoryData.h"
#include "records/LoginData.h"
#include "runs/RunHost.h"
#include "runs/RunStatusText.h"
#include "serviceclient/Transmission.h"

ORBRestoreState2WindowController::ORBRestoreState2WindowController(
    RunEnvironment environment, HistoryData* record, std::unique_ptr<BackupFileList> list,
    char mode)
    : RunController(environment, record, record ? record->getClientRestoreId() : std::string(),
                    mode),
      m_p_cBackupFileList(list ? std::move(list) : std::make_unique<BackupFileList>()) {
  counters_.fileCount = 0;
}

ORBRestoreState2WindowController::~ORBRestoreState2WindowController() {
  // The worker uses members of this class, which are destroyed before the base destructor runs, so
  // it must be stopped and joined here and not only in ~RunController.
  m_bRestoreCancellationPending = true;
  joinWorker();
}

void ORBRestoreState2WindowController::exec() {
  if (m_chMode != kFinished) asyncRestore();
}

void ORBRestoreState2WindowController::asyncRestore() {
  if (!prepareRun()) return;
  startWorker([this] { bwRestore_DoWork(); }, [this] { bwRestore_RunWorkerCompleted(); });
}

void ORBRestoreState2WindowController::bwRestore_DoWork() {
  RunServices services{*env_.service, *env_.store, *env_.history,        forwarder(),
                       sessionId_,    loginId_,    env_.parallelRequests};
  RestoreEngine engine(services, *m_p_cHistoryData, *m_p_cBackupFileList, counters_,
                       m_bRestoreCancellationPending);
  int rc = engine.run();
  // A request ended by a stop (SIGTERM) interrupts the run; it is no failure of the service.
  if (isCommunicationError(rc) && (m_bRestoreCancellationPending || Transmission::stopping())) {
    m_bRestoreCancellationPending = true;
    rc = Code::kOk;
  }
  if (rc != Code::kOk) m_iRestoreErrorCode = rc;
  // The final detail save runs on every outcome; recordRunEnd reports its code only when the
  // history update itself succeeded.
  finalSaveCode_ = engine.saveDetailListAtEnd();
  ran_ = true;
}

void ORBRestoreState2WindowController::bwRestore_RunWorkerCompleted() {
  joinWorker();
  const int code = m_iRestoreErrorCode;
  const bool cancelled = m_bRestoreCancellationPending;
  if (loggedIn()) {
    const std::string endAt = Common::getNowDate();
    // Traced: code 0 and not cancelled gives status '1' and error status 0; code 0 and cancelled
    // gives '2' and '1'; any nonzero code gives '2' and '9'.
    const char status = code != 0 || cancelled ? '2' : '1';
    const char errorStatus = code != 0 ? '9' : cancelled ? '1' : 0;
    recordRunEnd(endAt, status, errorStatus, code);
  }
  // Copied before finishRun resets errorCode_ to 0.
  lastErrorCode_ = code;
  // The completed event runs while busy is still true and before the mode becomes finished.
  if (m_restoreCompleted) m_restoreCompleted(*this);
  finishRun();
}

void ORBRestoreState2WindowController::disp(
    std::function<void(ORBRestoreState2WindowController&)> loaded) {
  // When nothing may be loaded (a run is going or not finished), `loaded` is still called at once
  // so the caller is not left waiting.
  if (!resetToFirstPage()) {
    if (loaded) loaded(*this);
    return;
  }
  loadPage(1, std::move(loaded));
}

void ORBRestoreState2WindowController::loadPage(
    int page, std::function<void(ORBRestoreState2WindowController&)> loaded) {
  // Unlike disp, `loaded` is not called when the load cannot start.
  if (!beginPageLoad(page)) return;
  struct Loaded {
    std::unique_ptr<BackupFileList> list = std::make_unique<BackupFileList>();
    std::int32_t count = 0;
  };
  // Shared by the work and the completion, so the page filled on the worker reaches the main
  // thread without members being touched from both threads.
  auto result = std::make_shared<Loaded>();
  // Captured by value so a page change on the main thread cannot move the query while it runs;
  // page 3 gives offset 200.
  const std::int64_t offset = m_iOffset;
  startWorker(
      [this, result, offset] {
        env_.store->getRestoreHistoryDetailCount(result->count, getClientId());
        env_.store->getRestoreHistoryDetailList(*result->list, getClientId(), kPageSize, offset);
      },
      [this, result, loaded] {
        pageLoaded(std::move(result->list), result->count, HistoryList::kByClientRestoreId);
        if (loaded) loaded(*this);
      });
}

const BackupFileList& ORBRestoreState2WindowController::getBackupFileList() const {
  // After a run, or while no page has been loaded, the run's own list is shown; otherwise the
  // loaded page.
  return ran_ || page_->getBackupFileDataCount() == 0 ? *m_p_cBackupFileList : *page_;
}

std::string ORBRestoreState2WindowController::getStatusText() const {
  // During a page load the result text is "処理中", so that text is shown instead of the counters.
  if (m_chMode == kFinished && !resultText_.empty()) return resultText_;
  return RunStatusText::progressLine(counters_.fileCount, counters_.completedFileCount);
}
