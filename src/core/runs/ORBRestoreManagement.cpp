/*
 * Manages restore run controllers: it starts a restore for a record in the shared restore history
 * list, answers whether a client restore id is running or shown, forwards cancels, reopens
 * finished runs for display and drops a controller when it closes. Record fields are read only
 * inside the shared list's read callback. A started controller is handed to keep before exec, so
 * the manager owns it while its worker runs and can find it again by id.
 */
#include "runs/ORBRestoreManagement.h"

#include "engine/SharedHistoryList.h"
#include "foundation/Common.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "records/BackupFileList.h"
#include "records/HistoryData.h"

ORBRestoreManagement::ORBRestoreManagement(MainThread& mainThread, AutobackupService& service,
                                           RunHistoryStore& store, RunHost* host,
                                           RunProgress* progress)
    : RunManagement(mainThread, service, store, host, progress) {}

char ORBRestoreManagement::checkExecRestore(const std::string& id) const {
  // Only a running controller counts here: modes '2' and '3' are returned as they are, and '1',
  // '4' or no controller all give '0'.
  int index = searchExecIdx(id);
  if (index < 0) return '0';
  char mode = list_[index]->getMode();
  return mode == '2' || mode == '3' ? mode : '0';
}

bool ORBRestoreManagement::checkDispRestore(const std::string& id) const {
  int index = searchDispIdx(id);
  // A display controller that exists but is hidden counts as not shown.
  return index >= 0 && list_[index]->isVisible();
}

int ORBRestoreManagement::execRestore(
    HistoryData* record, std::unique_ptr<BackupFileList> list, char execution,
    std::function<void(ORBRestoreState2WindowController&)> completed) {
  (void)execution;
  if (!record || !m_p_cRestoreHistoryList) {
    TESSARA_LOG_ERROR("execRestore", Code::kBadArgument);
    return Code::kBadArgument;
  }
  std::string id;
  std::string toFolder;
  // The id and to folder are copied out under the shared list's read lock, so the checks below use
  // copies, not the live record.
  m_p_cRestoreHistoryList->read([&](const HistoryList&) {
    id = record->getClientRestoreId();
    toFolder = record->getToFolder();
  });
  // A run already going for this id is not an error; the passed entries are then released when
  // this function returns.
  if (checkExecRestore(id) != '0') return Code::kOk;
  if (toFolder.empty() || !Common::isDir(toFolder)) {
    TESSARA_LOG_ERROR("execRestore", Code::kNoSuchPath);
    return Code::kNoSuchPath;
  }
  // Every restore is created as kByUser.
  auto controller = std::make_unique<ORBRestoreState2WindowController>(
      environment(m_p_cRestoreHistoryList), record, std::move(list), RunController::kByUser);
  if (completed) controller->setRestoreCompletedEvent(std::move(completed));
  // keep takes ownership and gives back the pointer it now holds, so exec runs on the stored
  // controller.
  ORBRestoreState2WindowController* started = keep(std::move(controller));
  started->exec();
  return Code::kOk;
}

void ORBRestoreManagement::cancelRestore(const std::string& id) {
  int index = searchExecIdx(id);
  if (index >= 0) list_[index]->cancel(RunController::kCancelRequested);
}

ORBRestoreState2WindowController* ORBRestoreManagement::dispRestore(
    HistoryData* record, std::function<void(ORBRestoreState2WindowController&)> loaded) {
  if (!record || !m_p_cRestoreHistoryList) return nullptr;
  std::string id;
  m_p_cRestoreHistoryList->read([&](const HistoryList&) { id = record->getClientRestoreId(); });
  ORBRestoreState2WindowController* controller = nullptr;
  int index = searchDispIdx(id);
  // A controller already kept for this id, running or finished, is reused, so reopening a run does
  // not create a second one.
  if (index >= 0) {
    controller = list_[index].get();
  } else {
    // A display-only controller has no entries of its own; disp loads them a page at a time from
    // the store.
    auto created = std::make_unique<ORBRestoreState2WindowController>(
        environment(m_p_cRestoreHistoryList), record, nullptr, RunController::kFinished);
    controller = keep(std::move(created));
  }
  // The controller is shown before disp so that a close during the load goes through the visible
  // path.
  controller->setVisible(true);
  controller->disp(std::move(loaded));
  return controller;
}

void ORBRestoreManagement::disposedRestore(const std::string& id) { dispose(id); }
