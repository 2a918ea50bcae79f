#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runs/RunController.h"

// What the backup and the restore run managers share: their controllers (at most one running
// per client id), the lookups in that list, and the environment a new controller is handed.
// Controller derives from RunController. Main thread only; the shared records are owned by the
// caller and set after login.
template <class Controller>
class RunManagement {
 public:
  RunManagement(const RunManagement&) = delete;
  RunManagement& operator=(const RunManagement&) = delete;

  void setLoginData(const LoginData* loginData) { loginData_ = loginData; }
  // Requests each run started from now on keeps in flight (1: one at a time, the default).
  void setParallelRequests(int count) { parallelRequests_ = count < 1 ? 1 : count; }
  void setProgress(RunProgress* progress) { progress_ = progress; }

  // Index of the first open controller for the id that is not finished; -1 if none.
  int searchExecIdx(const std::string& clientId) const {
    for (std::size_t i = 0; i < list_.size(); ++i) {
      const Controller& c = *list_[i];
      if (!c.isClosed() && c.getMode() != RunController::kFinished && c.getClientId() == clientId) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }
  // The same, finished controllers included.
  int searchDispIdx(const std::string& clientId) const {
    for (std::size_t i = 0; i < list_.size(); ++i) {
      if (!list_[i]->isClosed() && list_[i]->getClientId() == clientId) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  std::int32_t getControllerCount() const { return static_cast<std::int32_t>(list_.size()); }
  Controller* getController(std::int32_t index) const {
    if (index < 0 || index >= getControllerCount()) return nullptr;
    return list_[index].get();
  }

 protected:
  // host and progress may be null (do-nothing defaults).
  RunManagement(MainThread& mainThread, AutobackupService& service, RunHistoryStore& store,
                RunHost* host, RunProgress* progress)
      : mainThread_(mainThread),
        service_(service),
        store_(store),
        host_(host),
        progress_(progress) {}
  // Cancels and waits for running controllers, from the last to the first.
  ~RunManagement() {
    while (!list_.empty()) {
      list_.back()->setDisposedEvent(nullptr);
      list_.pop_back();
    }
  }

  RunEnvironment environment(SharedHistoryList* history) const {
    RunEnvironment env;
    env.mainThread = &mainThread_;
    env.service = &service_;
    env.store = &store_;
    env.history = history;
    env.host = host_;
    env.progress = progress_;
    env.loginData = loginData_;
    env.parallelRequests = parallelRequests_;
    return env;
  }

  // Adds `controller` to the list, which it leaves when it closes.
  Controller* keep(std::unique_ptr<Controller> controller) {
    controller->setDisposedEvent([this](const std::string& closedId) { dispose(closedId); });
    list_.push_back(std::move(controller));
    return list_.back().get();
  }

  // A controller closed: it leaves the list (and is destroyed).
  void dispose(const std::string& clientId) {
    for (auto it = list_.begin(); it != list_.end(); ++it) {
      if ((*it)->isClosed() && (*it)->getClientId() == clientId) {
        (*it)->setDisposedEvent(nullptr);
        list_.erase(it);
        return;
      }
    }
  }

  std::vector<std::unique_ptr<Controller>> list_;

 private:
  MainThread& mainThread_;
  AutobackupService& service_;
  RunHistoryStore& store_;
  RunHost* host_;
  RunProgress* progress_;
  const LoginData* loginData_ = nullptr;
  int parallelRequests_ = 1;
};
