/*
 * Holds the main-thread side that the backup and restore controllers share: the worker thread,
 * mode and visibility, paging, display arrays and the end-of-run bookkeeping. startWorker runs a
 * job on one worker thread and posts its completion through postToMain, which drops the job once
 * the controller is gone. The engine's reports pass through Forwarder to the progress sink and to
 * applyReport on the main thread. A run goes prepareRun, startWorker, then recordRunEnd and
 * finishRun from the subclass's completion. A page load of a finished run goes beginPageLoad,
 * startWorker, then pageLoaded.
 */
#include "runs/RunController.h"

#include <algorithm>
#include <ctime>

#include "engine/SharedHistoryList.h"
#include "foundation/Common.h"
#include "foundation/Error.h"
#include "platform/MainThread.h"
#include "records/BackupFileList.h"
#include "records/HistoryData.h"
#include "records/LoginData.h"
#include "runs/RunHost.h"
#include "runs/RunStatusText.h"

RunController::RunController(RunEnvironment environment, HistoryData* record, std::string clientId,
                             char mode)
    : env_(environment),
      m_p_cHistoryData(record),
      clientId_(std::move(clientId)),
      m_chMode(mode),
      page_(std::make_unique<BackupFileList>()) {}

RunController::~RunController() {
  cancelPending_ = true;
  joinWorker();
}

bool RunController::loggedIn() const {
  // Needs a login record whose id is present and not empty; an empty id counts as logged out.
  return env_.loginData && env_.loginData->getLoginId() && !env_.loginData->getLoginId()->empty();
}

RunHost& RunController::host() const { return env_.host ? *env_.host : RunHost::none(); }

void RunController::cancel(char mode) {
  // A finished controller keeps its mode; otherwise the mode changes even when idle, but the
  // worker is only flagged while busy.
  if (m_chMode == kFinished) return;
  m_chMode = mode;
  if (busy_) cancelPending_ = true;
}

void RunController::setVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (visibleChanged_) visibleChanged_(*this);
}

void RunController::close() {
  // A running or cancelling controller only hides, so its run goes on and completion later closes
  // it.
  if (m_chMode != kFinished) {
    setVisible(false);
    return;
  }
  closeSelf();
}

void RunController::closeSelf() {
  // Repeat calls do nothing, so the owner is told at most once.
  if (closed_) return;
  if (busy_) cancelPending_ = true;
  closed_ = true;
  visible_ = false;
  if (disposed_) {
    auto disposed = disposed_;
    std::string id = clientId_;
    // Posted rather than called, because the owner drops the controller inside the event; copies
    // are captured since the controller may no longer exist when the job runs.
    postToMain([disposed, id] { disposed(id); });
  }
}

void RunController::setPage(int page) {
  // Clamped to 1..m_iAllPage; with 250 entries m_iAllPage is 3, so page 7 becomes 3 with offset
  // 200.
  if (page < 1) page = 1;
  if (page > m_iAllPage) page = m_iAllPage;
  m_iPage = page;
  m_iOffset = (page - 1) * kPageSize;
}

std::string RunController::getTimeText() const {
  const std::time_t start = counters_.startTime.load();
  // A start time of 0 means no run has started, and the line is empty.
  if (start == 0) return std::string();
  long long elapsed = static_cast<long long>(std::time(nullptr) - start);
  // A clock set back would give a negative elapsed time; it is shown as 0.
  if (elapsed < 0) elapsed = 0;
  std::string remaining =
      m_chMode == kFinished
          ? std::string()
          : RunStatusText::remaining(counters_.fileCount, counters_.completedFileCount,
                                     counters_.fileSize, counters_.completedFileSize, elapsed);
  return RunStatusText::timeLine(RunStatusText::elapsed(elapsed), remaining);
}

void RunController::startWorker(std::function<void()> work, std::function<void()> completed) {
  // Any earlier worker is joined first, since assigning a new thread to a still joinable
  // std::thread would terminate the process.
  joinWorker();
  // Set before the thread starts, so busy checks on the main thread see the run at once.
  busy_ = true;
  worker_ = std::thread([this, work = std::move(work), completed = std::move(completed)] {
    work();
    // The last thing the worker does: the completion runs on the main thread.
    postToMain(completed);
  });
}

void RunController::joinWorker() {
  // The worker itself never joins its own thread, which would fail.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void RunController::postToMain(std::function<void()> job) {
  std::weak_ptr<int> alive = aliveWeak_;
  env_.mainThread->post([alive, job = std::move(job)] {
    // The check runs on the main thread, where the controller is also destroyed, so it cannot
    // change between the check and the job.
    if (!alive.expired()) job();
  });
}

void RunController::Forwarder::report(const RunReport& report) {
  (owner_.env_.progress ? *owner_.env_.progress : RunProgress::none()).report(report);
  RunController& owner = owner_;
  // The owner reference is used only if the alive check in postToMain passes.
  owner_.postToMain([&owner, report] { owner.applyReport(report); });
}

void RunController::applyReport(const RunReport& report) {
  switch (report.code) {
    case RunReport::kStartTime:
      startTimeText_ = report.text;
      break;
    case RunReport::kEndTime:
      endTimeText_ = report.text;
      break;
    case RunReport::kFromFolder:
      fromFolderText_ = report.text;
      break;
    case RunReport::kToFolder:
      toFolderText_ = report.text;
      break;
    case RunReport::kListReady: {
      // For this report, index carries the entry count; a negative count gives empty arrays.
      const std::size_t count = static_cast<std::size_t>(std::max(report.index, 0));
      m_pa_iStatusList.assign(count, RunReport::kShowWaiting);
      m_pa_iErrorStatusList.assign(count, 0);
      m_pa_iSituationList.assign(count, 0);
      // Rounds up: 250 entries gives 3 pages, and 0 entries still gives 1.
      m_iAllPage = std::max(1, (report.index + kPageSize - 1) / kPageSize);
      break;
    }
    case RunReport::kEntryStatus:
      // Reports for an index outside the arrays, or before kListReady, are ignored.
      if (report.index >= 0 && static_cast<std::size_t>(report.index) < m_pa_iStatusList.size()) {
        m_pa_iStatusList[report.index] = report.value;
        m_pa_iErrorStatusList[report.index] = report.errorStatus;
      }
      break;
    case RunReport::kEntryProgress:
      if (report.index >= 0 &&
          static_cast<std::size_t>(report.index) < m_pa_iSituationList.size()) {
        m_pa_iSituationList[report.index] = report.value;
      }
      break;
    default:  // the count and size labels read the counters
      break;
  }
}

void RunController::showError(int code) {
  const char* message = Error::getErrorMessage(code);
  // Codes with no message text are not shown.
  if (message && *message) host().displayError(code);
}

bool RunController::prepareRun() {
  if (!host().checkLogin()) {
    // Without a login the controller closes itself before the login form opens.
    closeSelf();
    host().openLoginForm();
    return false;
  }
  if (busy_) return false;
  const LoginData* login = env_.loginData;
  // Copied here because loginData may be read only on the main thread and the worker reads these
  // strings.
  sessionId_ = login && login->getSessionId() ? *login->getSessionId() : "";
  loginId_ = login && login->getLoginId() ? *login->getLoginId() : "";
  host().dispTransmittingIcon();
  return true;
}

void RunController::recordRunEnd(const std::string& endAt, char status, char errorStatus,
                                 int code) {
  int rc = env_.history->update([&](HistoryList&) {
    m_p_cHistoryData->setEndAt(endAt);
    m_p_cHistoryData->setStatus(status);
    m_p_cHistoryData->setErrorStatus(errorStatus);
  });
  // When the history update succeeded, the final detail save's code takes its place, so the first
  // failure is the one shown.
  if (rc == Code::kOk) rc = finalSaveCode_;
  Common::convDatetimeToDatetimestr(endTimeText_, endAt);
  env_.history->read(
      [&](const HistoryList&) { m_p_cHistoryData->getStatusAndErrorStatusText(resultText_); });
  // The run's own code is shown only when both saves succeeded.
  const int alert = rc != Code::kOk ? rc : code;
  if (alert != Code::kOk) {
    showError(alert);
    // After an alert, a shown controller closes; a hidden one is closed anyway by finishRun.
    if (isVisible()) closeSelf();
  }
}

void RunController::finishRun() {
  m_chMode = kFinished;
  // A hidden controller closes when its run ends, since nothing would close it later; a shown one
  // stays open until the user closes it.
  if (!isVisible()) closeSelf();
  host().dispNormalIcon();
  // These are cleared last, after closeSelf, so the run counts as busy until its end bookkeeping
  // is done.
  busy_ = false;
  cancelPending_ = false;
  errorCode_ = 0;
}

bool RunController::resetToFirstPage() {
  m_iPage = 1;
  m_iOffset = 0;
  return m_chMode == kFinished && !busy_;
}

bool RunController::beginPageLoad(int page) {
  if (m_chMode != kFinished || busy_ || !loggedIn()) return false;
  // The page is not capped by m_iAllPage here; page 2 gives offset 100.
  if (page < 1) page = 1;
  m_iPage = page;
  m_iOffset = (page - 1) * kPageSize;
  resultText_ = "処理中";
  return true;
}

void RunController::pageLoaded(std::unique_ptr<BackupFileList> page, std::int32_t count,
                               char kind) {
  // The completion is posted by the worker just before it ends, so this join is short and lets the
  // next startWorker begin cleanly.
  joinWorker();
  busy_ = false;
  page_ = std::move(page);
  detailCount_ = count;
  // The page count follows the stored detail count: 0 gives 1 page, 101 gives 2.
  m_iAllPage = std::max(1, (detailCount_ + kPageSize - 1) / kPageSize);
  resultText_.clear();
  env_.history->read([&](const HistoryList& list) {
    // The folder and result texts are read from the record found by kind and client id; when none
    // is found, the result text stays empty.
    if (const HistoryData* r = list.getHistoryData(kind, clientId_)) {
      r->getStatusAndErrorStatusText(resultText_);
      fromFolderText_ = r->getFromFolder();
      toFolderText_ = r->getToFolder();
    }
  });
}
