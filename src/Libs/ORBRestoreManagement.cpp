/*
 * Keeps an owned list of restore run controllers and finds them by client restore id. execRestore
 * hands a backup file list to a new controller and starts it. dispRestore reuses an open
 * controller or creates one in finished mode to show stored results. Every controller created here
 * has its disposed event routed to disposedRestore, which erases the closed controller. Lookups
 * ignore closed controllers, and the execution lookup also ignores finished ones.
 */
#include "Libs/ORBRestoreManagement.h"

#include "Data/BackupFileList.h"
#include "Data/HistoryData.h"
#include "Libs/SharedHistoryList.h"
#include "Utils/Common.h"
#include "Utils/Error.h"
#include "Utils/Log.h"

ORBRestoreManagement::ORBRestoreManagement(MainThread& mainThread, AutobackupService& service,
                                           RunHistoryStore& store, RunHost* host,
                                           RunProgress* progress)
    : mainThread_(mainThread), service_(service), store_(store), host_(host), progress_(progress) {}

// Disposed events are cleared before destruction, so no controller can reach disposedRestore while
// the list is being emptied.
ORBRestoreManagement::~ORBRestoreManagement() {
  while (!list_.empty()) {
    list_.back()->setDisposedEvent(nullptr);
    list_.pop_back();
  }
}

// The history list and login data are copied as the manager holds them now, so each controller
// keeps the values from its own creation.
RunEnvironment ORBRestoreManagement::environment() {
  RunEnvironment env;
  env.mainThread = &mainThread_;
  env.service = &service_;
  env.store = &store_;
  env.history = m_p_cRestoreHistoryList;
  env.host = host_;
  env.progress = progress_;
  env.loginData = loginData_;
  return env;
}

int ORBRestoreManagement::searchExecIdx(const std::string& id) const {
  for (std::size_t i = 0; i < list_.size(); ++i) {
    const auto& c = *list_[i];
    if (!c.isClosed() && c.getMode() != RunController::kFinished && c.getClientId() == id) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Finished controllers also count here, so an open window showing an ended restore is found and
// reused.
int ORBRestoreManagement::searchDispIdx(const std::string& id) const {
  for (std::size_t i = 0; i < list_.size(); ++i) {
    if (!list_[i]->isClosed() && list_[i]->getClientId() == id) return static_cast<int>(i);
  }
  return -1;
}

// Only modes '2' and '3' count as a running restore. Any other mode, or no match, returns '0'.
char ORBRestoreManagement::checkExecRestore(const std::string& id) const {
  int index = searchExecIdx(id);
  if (index < 0) return '0';
  char mode = list_[index]->getMode();
  return mode == '2' || mode == '3' ? mode : '0';
}

bool ORBRestoreManagement::checkDispRestore(const std::string& id) const {
  int index = searchDispIdx(id);
  return index >= 0 && list_[index]->isVisible();
}

ORBRestoreState2WindowController* ORBRestoreManagement::getController(std::int32_t index) const {
  if (index < 0 || index >= getControllerCount()) return nullptr;
  return list_[index].get();
}

// The execution argument is ignored, and every run starts in kByUser mode. The file list moves
// into the controller, where a null list is replaced by an empty one. On an early return the list
// is simply destroyed.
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
  // The id and target folder are read under the shared history list's read access, because the
  // record lives in that list.
  m_p_cRestoreHistoryList->read([&](const HistoryList&) {
    id = record->getClientRestoreId();
    toFolder = record->getToFolder();
  });
  // A second request for an id that is already restoring returns kOk without starting another run.
  if (checkExecRestore(id) != '0') return Code::kOk;
  if (toFolder.empty() || !Common::isDir(toFolder)) {
    TESSARA_LOG_ERROR("execRestore", Code::kNoSuchPath);
    return Code::kNoSuchPath;
  }
  auto controller = std::make_unique<ORBRestoreState2WindowController>(
      environment(), record, std::move(list), RunController::kByUser);
  controller->setDisposedEvent([this](const std::string& closedId) { disposedRestore(closedId); });
  if (completed) controller->setRestoreCompletedEvent(std::move(completed));
  // The pointer is taken before the move, so exec runs only after the controller is in list_ and
  // searchExecIdx can find it.
  ORBRestoreState2WindowController* started = controller.get();
  list_.push_back(std::move(controller));
  started->exec();
  return Code::kOk;
}

void ORBRestoreManagement::cancelRestore(const std::string& id) {
  int index = searchExecIdx(id);
  if (index >= 0) list_[index]->cancel(RunController::kCancelRequested);
}

// A controller created here gets no file list, so its constructor supplies an empty one. It starts
// in finished mode, which makes disp load stored detail pages instead of running.
ORBRestoreState2WindowController* ORBRestoreManagement::dispRestore(
    HistoryData* record, std::function<void(ORBRestoreState2WindowController&)> loaded) {
  if (!record || !m_p_cRestoreHistoryList) return nullptr;
  std::string id;
  m_p_cRestoreHistoryList->read([&](const HistoryList&) { id = record->getClientRestoreId(); });
  ORBRestoreState2WindowController* controller = nullptr;
  int index = searchDispIdx(id);
  if (index >= 0) {
    controller = list_[index].get();
  } else {
    auto created = std::make_unique<ORBRestoreState2WindowController>(
        environment(), record, nullptr, RunController::kFinished);
    created->setDisposedEvent([this](const std::string& closedId) { disposedRestore(closedId); });
    controller = created.get();
    list_.push_back(std::move(created));
  }
  controller->setVisible(true);
  controller->disp(std::move(loaded));
  return controller;
}

// Only the first closed controller with a matching id is removed, and the function returns at once
// after erase.
void ORBRestoreManagement::disposedRestore(const std::string& id) {
  for (auto it = list_.begin(); it != list_.end(); ++it) {
    if ((*it)->isClosed() && (*it)->getClientId() == id) {
      (*it)->setDisposedEvent(nullptr);
      list_.erase(it);
      return;
    }
  }
}
