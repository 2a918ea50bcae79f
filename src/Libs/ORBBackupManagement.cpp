/*
 * Keeps an owned list of backup run controllers and finds them by client autobackup id. execBackup
 * creates and starts a controller for a run. dispBackup reuses an open controller or creates one
 * in finished mode to show past results. Every controller created here has its disposed event
 * routed to disposedBackup, which erases the closed controller from the list. Lookups ignore
 * closed controllers, and the execution lookup also ignores finished ones.
 */
#include "Libs/ORBBackupManagement.h"

#include "Data/HistoryData.h"
#include "Libs/SharedHistoryList.h"
#include "Utils/BackupSettings.h"
#include "Utils/Common.h"
#include "Utils/Error.h"
#include "Utils/Log.h"

ORBBackupManagement::ORBBackupManagement(MainThread& mainThread, AutobackupService& service,
                                         RunHistoryStore& store, RunHost* host,
                                         RunProgress* progress)
    : mainThread_(mainThread), service_(service), store_(store), host_(host), progress_(progress) {}

// Each controller's disposed event is cleared before it is destroyed, so a controller being torn
// down cannot call back into disposedBackup while the list is being emptied.
ORBBackupManagement::~ORBBackupManagement() {
  while (!list_.empty()) {
    list_.back()->setDisposedEvent(nullptr);
    list_.pop_back();
  }
}

// The pointers are copied at call time, so each controller keeps the history list and login data
// the manager held when that controller was created.
RunEnvironment ORBBackupManagement::environment() {
  RunEnvironment env;
  env.mainThread = &mainThread_;
  env.service = &service_;
  env.store = &store_;
  env.history = m_p_cBackupHistoryList;
  env.host = host_;
  env.progress = progress_;
  env.loginData = loginData_;
  return env;
}

int ORBBackupManagement::searchExecIdx(const std::string& id) const {
  for (std::size_t i = 0; i < list_.size(); ++i) {
    const auto& c = *list_[i];
    if (!c.isClosed() && c.getMode() != RunController::kFinished && c.getClientId() == id) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Unlike searchExecIdx, finished controllers are also found, so a window that still shows an ended
// run is reused.
int ORBBackupManagement::searchDispIdx(const std::string& id) const {
  for (std::size_t i = 0; i < list_.size(); ++i) {
    if (!list_[i]->isClosed() && list_[i]->getClientId() == id) return static_cast<int>(i);
  }
  return -1;
}

// Returns the running controller's mode only when it is '1', '2' or '3'. Any other mode, or no
// open unfinished controller for the id, gives '0'. execBackup treats anything but '0' as a run
// already in progress.
char ORBBackupManagement::checkExecBackup(const std::string& id) const {
  int index = searchExecIdx(id);
  if (index < 0) return '0';
  char mode = list_[index]->getMode();
  return mode == '1' || mode == '2' || mode == '3' ? mode : '0';
}

bool ORBBackupManagement::checkDispBackup(const std::string& id) const {
  int index = searchDispIdx(id);
  return index >= 0 && list_[index]->isVisible();
}

ORBBackupState2WindowController* ORBBackupManagement::getController(std::int32_t index) const {
  if (index < 0 || index >= getControllerCount()) return nullptr;
  return list_[index].get();
}

// A null record or an unset history list gives kBadArgument. A missing source folder or an empty
// target file id gives kNoSuchPath. A duplicate request gives kOk with nothing started.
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
  // The record's fields are read under the shared history list's read access, because the record
  // belongs to that list.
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
  // Only '1' and '2' pass through as the controller's mode; any other execution value becomes 0.
  const char mode = execution == '1' || execution == '2' ? execution : 0;
  const bool includeHidden = m_p_cBackupSettings && m_p_cBackupSettings->getHideFileBackupFlg();
  auto controller =
      std::make_unique<ORBBackupState2WindowController>(environment(), record, mode, includeHidden);
  controller->setDisposedEvent([this](const std::string& closedId) { disposedBackup(closedId); });
  if (completed) controller->setBackupCompletedEvent(std::move(completed));
  // The raw pointer is kept before ownership moves into list_, so exec runs only once the
  // controller can already be found by searchExecIdx.
  ORBBackupState2WindowController* started = controller.get();
  list_.push_back(std::move(controller));
  started->exec();
  return Code::kOk;
}

void ORBBackupManagement::cancelBackup(const std::string& id) {
  int index = searchExecIdx(id);
  if (index >= 0) list_[index]->cancel(RunController::kCancelRequested);
}

// When the record's id has an open controller, that controller is reused. Otherwise a new one is
// created in finished mode with hidden files excluded. Either way the controller is made visible
// and asked to load, with `loaded` passed on to it.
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
        environment(), record, RunController::kFinished, false);
    created->setDisposedEvent([this](const std::string& closedId) { disposedBackup(closedId); });
    controller = created.get();
    list_.push_back(std::move(created));
  }
  controller->setVisible(true);
  controller->disp(std::move(loaded));
  return controller;
}

// Only the first closed controller with a matching id is erased. The loop returns right after
// erase, so the invalidated iterator is never advanced.
void ORBBackupManagement::disposedBackup(const std::string& id) {
  for (auto it = list_.begin(); it != list_.end(); ++it) {
    if ((*it)->isClosed() && (*it)->getClientId() == id) {
      (*it)->setDisposedEvent(nullptr);
      list_.erase(it);
      return;
    }
  }
}
