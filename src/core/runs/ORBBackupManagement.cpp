/*
 * Owns the backup run controllers in list_ and finds them by client autobackup id through
 * searchExecIdx and searchDispIdx. execBackup creates and starts a controller unless one with the
 * id is already running. dispBackup reuses a kept controller or creates a display-only one, and
 * disposedBackup removes it. The shared history pointer must be set before starting or displaying
 * works.
 */
#include "runs/ORBBackupManagement.h"

#include "engine/SharedHistoryList.h"
#include "foundation/Common.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "records/HistoryData.h"
#include "settings/BackupSettings.h"

ORBBackupManagement::ORBBackupManagement(MainThread& mainThread, AutobackupService& service,
                                         RunHistoryStore& store, RunHost* host,
                                         RunProgress* progress)
    : RunManagement(mainThread, service, store, host, progress) {}

char ORBBackupManagement::checkExecBackup(const std::string& id) const {
  int index = searchExecIdx(id);
  if (index < 0) return '0';
  char mode = list_[index]->getMode();
  // A controller in any other mode counts as not running.
  return mode == '1' || mode == '2' || mode == '3' ? mode : '0';
}

bool ORBBackupManagement::checkDispBackup(const std::string& id) const {
  int index = searchDispIdx(id);
  return index >= 0 && list_[index]->isVisible();
}

int ORBBackupManagement::execBackup(
    HistoryData* record, char execution,
    std::function<void(ORBBackupState2WindowController&)> completed) {
  if (!record || !m_p_cBackupHistoryList) {
    TESSARA_LOG_ERROR("execBackup", Code::kBadArgument);
    return Code::kBadArgument;
  }
  std::string id;
  std::string fromFolder;
  std::string toFileId;
  // The record lives in the shared list, which running controllers also write, so its fields are
  // copied under the list's read lock.
  m_p_cBackupHistoryList->read([&](const HistoryList&) {
    id = record->getClientAutobackupId();
    fromFolder = record->getFromFolder();
    toFileId = record->getToFileId();
  });
  if (checkExecBackup(id) != '0') return Code::kOk;
  if (fromFolder.empty() || !Common::isDir(fromFolder) || toFileId.empty()) {
    TESSARA_LOG_ERROR("execBackup", Code::kNoSuchPath);
    return Code::kNoSuchPath;
  }
  // Any other execution value becomes mode 0.
  const char mode = execution == '1' || execution == '2' ? execution : 0;
  // Without settings, hidden files are left out.
  const bool includeHidden = m_p_cBackupSettings && m_p_cBackupSettings->getHideFileBackupFlg();
  auto controller = std::make_unique<ORBBackupState2WindowController>(
      environment(m_p_cBackupHistoryList), record, mode, includeHidden);
  if (completed) controller->setBackupCompletedEvent(std::move(completed));
  // keep hands ownership to the list and returns the kept pointer, so the controller is already in
  // the list when exec starts it.
  ORBBackupState2WindowController* started = keep(std::move(controller));
  started->exec();
  return Code::kOk;
}

void ORBBackupManagement::cancelBackup(const std::string& id) {
  int index = searchExecIdx(id);
  if (index >= 0) list_[index]->cancel(RunController::kCancelRequested);
}

ORBBackupState2WindowController* ORBBackupManagement::dispBackup(
    HistoryData* record, std::function<void(ORBBackupState2WindowController&)> loaded) {
  if (!record || !m_p_cBackupHistoryList) return nullptr;
  std::string id;
  m_p_cBackupHistoryList->read([&](const HistoryList&) { id = record->getClientAutobackupId(); });
  ORBBackupState2WindowController* controller = nullptr;
  int index = searchDispIdx(id);
  if (index >= 0) {
    controller = list_[index].get();
  } else {
    auto created = std::make_unique<ORBBackupState2WindowController>(
        environment(m_p_cBackupHistoryList), record, RunController::kFinished, false);
    controller = keep(std::move(created));
  }
  // Marks it visible, which checkDispBackup then reports for this id.
  controller->setVisible(true);
  controller->disp(std::move(loaded));
  return controller;
}

void ORBBackupManagement::disposedBackup(const std::string& id) { dispose(id); }
