/*
 * Runs one restore on a worker thread and shows its results. exec starts asyncRestore unless the
 * controller was created finished. The worker runs a RestoreEngine over the record, file list and
 * counters. The completion handler writes the end time and status into the shared history record,
 * reports errors and marks the controller finished. A finished controller instead loads pages of
 * the stored restore detail list through loadPage. Busy, cancellation and error state are reset
 * only at the end of completion.
 */
#include "Libs/ORBRestoreState2WindowController.h"

#include "Data/BackupFileList.h"
#include "Data/HistoryData.h"
#include "Data/LoginData.h"
#include "Libs/RestoreEngine.h"
#include "Libs/RunHistoryStore.h"
#include "Libs/RunHost.h"
#include "Libs/RunStatusText.h"
#include "Libs/SharedHistoryList.h"
#include "Utils/Common.h"
#include "Utils/Error.h"

ORBRestoreState2WindowController::ORBRestoreState2WindowController(
    RunEnvironment environment, HistoryData* record, std::unique_ptr<BackupFileList> list,
    char mode)
    : RunController(environment, record, record ? record->getClientRestoreId() : std::string(),
                    mode),
      m_p_cBackupFileList(list ? std::move(list) : std::make_unique<BackupFileList>()),
      page_(std::make_unique<BackupFileList>()) {
  counters_.fileCount = 0;
}

// The cancellation flag, which is the one given to the engine, is raised before the join.
ORBRestoreState2WindowController::~ORBRestoreState2WindowController() {
  m_bRestoreCancellationPending = true;
  joinWorker();
}

void ORBRestoreState2WindowController::exec() {
  if (m_chMode != kFinished) asyncRestore();
}

// When the user is not logged in, the controller closes itself and the login form opens. A busy
// controller returns without starting a second worker. Session and login ids are copied into
// members before the worker starts, and the worker uses those copies.
void ORBRestoreState2WindowController::asyncRestore() {
  if (!host().checkLogin()) {
    closeSelf();
    host().openLoginForm();
    return;
  }
  if (m_bRestoreIsBusy) return;
  const LoginData* login = env_.loginData;
  sessionId_ = login && login->getSessionId() ? *login->getSessionId() : "";
  loginId_ = login && login->getLoginId() ? *login->getLoginId() : "";
  host().dispTransmittingIcon();
  startWorker([this] { bwRestore_DoWork(); }, [this] { bwRestore_RunWorkerCompleted(); });
}

// Finished controllers ignore cancel. An idle controller only records the new mode; the pending
// flag is set only while a run is busy.
void ORBRestoreState2WindowController::cancel(char mode) {
  if (m_chMode == kFinished) return;
  m_chMode = mode;
  if (m_bRestoreIsBusy) m_bRestoreCancellationPending = true;
}

// Runs on the worker thread. Only a failing engine result is stored, so a successful run leaves
// the error code at 0. The detail list is saved even after an error. ran_ switches
// getBackupFileList over to the run's own list.
void ORBRestoreState2WindowController::bwRestore_DoWork() {
  RunServices services{*env_.service, *env_.store, *env_.history,
                       forwarder(),   sessionId_,  loginId_};
  RestoreEngine engine(services, *m_p_cHistoryData, *m_p_cBackupFileList, counters_,
                       m_bRestoreCancellationPending);
  int rc = engine.run();
  if (rc != Code::kOk) m_iRestoreErrorCode = rc;
  finalSaveCode_ = engine.saveDetailListAtEnd();
  ran_ = true;
}

// Status is '2' on error or cancel, else '1'. Error status is '9' on error, '1' on cancel, else 0.
// For example, a clean cancel gives status '2' and error status '1'.
void ORBRestoreState2WindowController::bwRestore_RunWorkerCompleted() {
  joinWorker();
  const int code = m_iRestoreErrorCode;
  const bool cancelled = m_bRestoreCancellationPending;
  if (loggedIn()) {
    const std::string endAt = Common::getNowDate();
    const char status = code != 0 || cancelled ? '2' : '1';
    const char errorStatus = code != 0 ? '9' : cancelled ? '1' : 0;
    int rc = env_.history->update([&](HistoryList&) {
      m_p_cHistoryData->setEndAt(endAt);
      m_p_cHistoryData->setStatus(status);
      m_p_cHistoryData->setErrorStatus(errorStatus);
    });
    // A failed history update wins. If the update succeeded, a failed detail-list save becomes the
    // code. Only after both does the engine's own code become the alert.
    if (rc == Code::kOk) rc = finalSaveCode_;
    Common::convDatetimeToDatetimestr(endTimeText_, endAt);
    env_.history->read(
        [&](const HistoryList&) { m_p_cHistoryData->getStatusAndErrorStatusText(resultText_); });
    const int alert = rc != Code::kOk ? rc : code;
    if (alert != Code::kOk) {
      showError(alert);
      if (isVisible()) closeSelf();
    }
  }
  lastErrorCode_ = code;
  // The completion callback runs while m_chMode still holds the run's mode, before it becomes
  // kFinished.
  if (m_restoreCompleted) m_restoreCompleted(*this);
  m_chMode = kFinished;
  // A hidden controller closes itself, while a visible one stays open to show the results.
  if (!isVisible()) closeSelf();
  host().dispNormalIcon();
  m_bRestoreIsBusy = false;
  m_bRestoreCancellationPending = false;
  m_iRestoreErrorCode = 0;
}

void ORBRestoreState2WindowController::disp(
    std::function<void(ORBRestoreState2WindowController&)> loaded) {
  // While a run is active or a load is busy, disp only resets the page position and calls `loaded`
  // without fetching anything.
  m_iPage = 1;
  m_iOffset = 0;
  if (m_chMode != kFinished || m_bRestoreIsBusy) {
    if (loaded) loaded(*this);
    return;
  }
  loadPage(1, std::move(loaded));
}

// Pages below 1 are clamped to 1. The offset is (page-1)*kPageSize, so page 3 starts at
// 2*kPageSize. Nothing loads unless the controller is finished, idle and logged in.
void ORBRestoreState2WindowController::loadPage(
    int page, std::function<void(ORBRestoreState2WindowController&)> loaded) {
  if (m_chMode != kFinished || m_bRestoreIsBusy || !loggedIn()) return;
  if (page < 1) page = 1;
  m_iPage = page;
  m_iOffset = (page - 1) * kPageSize;
  resultText_ = "処理中";
  struct Loaded {
    std::unique_ptr<BackupFileList> list = std::make_unique<BackupFileList>();
    std::int32_t count = 0;
  };
  // The result is held through a shared pointer because both lambdas use it: the worker fills it
  // and the completion handler moves its list out.
  auto result = std::make_shared<Loaded>();
  const std::int64_t offset = m_iOffset;
  startWorker(
      [this, result, offset] {
        env_.store->getRestoreHistoryDetailCount(result->count, getClientId());
        env_.store->getRestoreHistoryDetailList(*result->list, getClientId(), kPageSize, offset);
      },
      [this, result, loaded] {
        joinWorker();
        m_bRestoreIsBusy = false;
        page_ = std::move(result->list);
        detailCount_ = result->count;
        m_iAllPage = std::max(1, (detailCount_ + kPageSize - 1) / kPageSize);
        resultText_.clear();
        env_.history->read([&](const HistoryList& list) {
          if (const HistoryData* r =
                  list.getHistoryData(HistoryList::kByClientRestoreId, getClientId())) {
            r->getStatusAndErrorStatusText(resultText_);
            fromFolderText_ = r->getFromFolder();
            toFolderText_ = r->getToFolder();
          }
        });
        if (loaded) loaded(*this);
      });
}

// After a run, or when no page holds any entries, the run's own list is returned. Otherwise the
// loaded detail page is returned.
const BackupFileList& ORBRestoreState2WindowController::getBackupFileList() const {
  return ran_ || page_->getBackupFileDataCount() == 0 ? *m_p_cBackupFileList : *page_;
}

// A finished controller with a stored result shows that text. In every other case the text is the
// progress line built from the counters.
std::string ORBRestoreState2WindowController::getStatusText() const {
  if (m_chMode == kFinished && !resultText_.empty()) return resultText_;
  return RunStatusText::progressLine(counters_.fileCount, counters_.completedFileCount);
}
