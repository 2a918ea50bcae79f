/*
 * Runs one backup on a worker thread and shows its progress and detail pages. exec starts
 * bwAutobackup_DoWork on the worker, which drives BackupEngine with the shared counters and the
 * cancellation flag. bwAutobackup_RunWorkerCompleted then joins the worker, reports the end to the
 * service, records it in the history and calls the completion handler before finishRun. disp and
 * loadPage fetch a page of saved detail entries on a worker and hand it to pageLoaded. The
 * destructor sets the cancellation flag and joins, so no worker outlives the object.
 */
#include "runs/ORBBackupState2WindowController.h"

#include "engine/BackupEngine.h"
#include "engine/RunHistoryStore.h"
#include "engine/SharedHistoryList.h"
#include "foundation/Common.h"
#include "foundation/Error.h"
#include "records/BackupFileList.h"
#include "records/FileData.h"
#include "records/HistoryData.h"
#include "records/LoginData.h"
#include "runs/RunHost.h"
#include "runs/RunStatusText.h"
#include "serviceclient/AutobackupService.h"
#include "serviceclient/Transmission.h"

namespace {

constexpr int kFoldersSkipped = 8028;
constexpr int kNoSpace = 9001;

// The run's error status from the code it ended with.
char errorStatusFor(int code, bool cancelled) {
  // Example: kNoSpace gives '2', kFoldersSkipped gives '3', and any other nonzero code gives '9'.
  // Code 0 gives '1' when cancelled and 0, no error, otherwise.
  if (code == kNoSpace) return '2';
  if (code == kFoldersSkipped) return '3';
  if (code != 0) return '9';
  return cancelled ? '1' : 0;
}

std::string sessionOf(const LoginData* login) {
  // Empty when there is no login or it has no session id.
  return login && login->getSessionId() ? *login->getSessionId() : std::string();
}

}  // namespace

ORBBackupState2WindowController::ORBBackupState2WindowController(RunEnvironment environment,
                                                                 HistoryData* record, char mode,
                                                                 bool includeHidden)
    : RunController(environment, record, record ? record->getClientAutobackupId() : std::string(),
                    mode),
      includeHidden_(includeHidden),
      m_p_cBackupFileList(std::make_unique<BackupFileList>()) {}

ORBBackupState2WindowController::~ORBBackupState2WindowController() {
  // Raising the flag first lets a running engine stop before the join waits for it.
  m_bAutobackupCancellationPending = true;
  joinWorker();
}

void ORBBackupState2WindowController::exec() {
  // A controller made with mode kFinished only displays; exec starts nothing.
  if (m_chMode != kFinished) asyncAutobackup();
}

void ORBBackupState2WindowController::asyncAutobackup() {
  // When prepareRun refuses, no worker is started and no completion runs.
  if (!prepareRun()) return;
  startWorker([this] { bwAutobackup_DoWork(); }, [this] { bwAutobackup_RunWorkerCompleted(); });
}

void ORBBackupState2WindowController::bwAutobackup_DoWork() {
  RunServices services{*env_.service, *env_.store, *env_.history,        forwarder(),
                       sessionId_,    loginId_,    env_.parallelRequests};
  BackupEngine engine(services, *m_p_cHistoryData, *m_p_cBackupFileList, counters_,
                      m_bAutobackupCancellationPending, includeHidden_);
  int rc = engine.run();
  // A request ended by a stop (SIGTERM) interrupts the run; it is no failure of the service.
  if (isCommunicationError(rc) && (m_bAutobackupCancellationPending || Transmission::stopping())) {
    m_bAutobackupCancellationPending = true;
    rc = Code::kOk;
  }
  // Only nonzero codes are stored, so an earlier error code is never cleared here.
  if (rc != Code::kOk) m_iAutobackupErrorCode = rc;
  // Whatever the outcome, the file shows where every entry stopped.
  finalSaveCode_ = counters_.searchTargetEnded ? engine.saveDetailListAtEnd() : Code::kOk;
}

void ORBBackupState2WindowController::bwAutobackup_RunWorkerCompleted() {
  joinWorker();
  const int code = m_iAutobackupErrorCode;
  const bool cancelled = m_bAutobackupCancellationPending;
  if (loggedIn()) {
    const std::string endAt = Common::getNowDate();
    const char errorStatus = errorStatusFor(code, cancelled);
    std::string autobackupId;
    HistoryData record;
    // The record is copied under the read lock, so the service call below does not read the shared
    // list unlocked.
    env_.history->read([&](const HistoryList&) {
      autobackupId = m_p_cHistoryData->getAutobackupId();
      record = *m_p_cHistoryData;
    });
    // No end is reported to the service when it never assigned an autobackup id.
    if (!autobackupId.empty()) {
      env_.service->autobackupEnd(record, sessionOf(env_.loginData), autobackupId, errorStatus);
    }
    // Any error status, cancellation included, records the run as '2'; only a clean end records
    // '1'.
    recordRunEnd(endAt, errorStatus ? '2' : '1', errorStatus, code);
  }
  // Set before the handler runs, so the handler can read it.
  lastErrorCode_ = code;
  if (m_backupCompleted) m_backupCompleted(*this);
  finishRun();
}

void ORBBackupState2WindowController::disp(
    std::function<void(ORBBackupState2WindowController&)> loaded) {
  // When no reload is needed, `loaded` is called at once without a worker.
  if (!resetToFirstPage()) {
    if (loaded) loaded(*this);
    return;
  }
  loadPage(1, std::move(loaded));
}

void ORBBackupState2WindowController::loadPage(
    int page, std::function<void(ORBBackupState2WindowController&)> loaded) {
  // If beginPageLoad refuses, `loaded` is never called.
  if (!beginPageLoad(page)) return;
  struct Loaded {
    std::unique_ptr<BackupFileList> list = std::make_unique<BackupFileList>();
    std::int32_t count = 0;
  };
  // Shared by the worker and the completion lambda, so the loaded list survives until pageLoaded
  // takes it.
  auto result = std::make_shared<Loaded>();
  const std::string session = sessionOf(env_.loginData);
  // The offset is read now, on the calling thread, so the worker never reads m_iOffset.
  const std::int64_t offset = m_iOffset;
  startWorker(
      [this, result, session, offset] {
        std::string toFileId;
        env_.history->read([&](const HistoryList& list) {
          if (const HistoryData* r =
                  list.getHistoryData(HistoryList::kByClientAutobackupId, getClientId())) {
            toFileId = r->getToFileId();
          }
        });
        FileData destination;
        if (!toFileId.empty() &&
            env_.service->getFileDetail(destination, session, toFileId) == Code::kOk) {
          // The entry is looked up again by client id under the write lock instead of keeping a
          // pointer from the earlier read.
          env_.history->update([&](HistoryList& list) {
            if (HistoryData* r =
                    list.getHistoryData(HistoryList::kByClientAutobackupId, getClientId())) {
              r->setToFolder(destination.getFilePath());
            }
          });
        }
        env_.store->getBackupHistoryDetailCount(result->count, getClientId());
        env_.store->getBackupHistoryDetailList(*result->list, getClientId(), kPageSize, offset);
      },
      [this, result, loaded] {
        pageLoaded(std::move(result->list), result->count, HistoryList::kByClientAutobackupId);
        if (loaded) loaded(*this);
      });
}

const BackupFileList& ORBBackupState2WindowController::getBackupFileList() const {
  // Example: a page with no entries and a run list of 5 entries shows the run list. A page with
  // entries, or an empty run list, shows the page.
  return page_->getBackupFileDataCount() > 0 || m_p_cBackupFileList->getBackupFileDataCount() == 0
             ? *page_
             : *m_p_cBackupFileList;
}

std::string ORBBackupState2WindowController::getFileCountText() const {
  return RunStatusText::fileCountLabel(counters_.searchTargetEnded, counters_.fileCount);
}

std::string ORBBackupState2WindowController::getFileSizeText() const {
  return RunStatusText::fileSizeLabel(counters_.searchTargetEnded, counters_.fileSize);
}

std::string ORBBackupState2WindowController::getStatusText() const {
  if (m_chMode == kFinished) return resultText_;
  // Until the target search ends, no counts are shown, only "実行中".
  if (!counters_.searchTargetEnded) return "実行中";
  return RunStatusText::progressLine(counters_.fileCount, counters_.completedFileCount);
}
