#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/RunCounters.h"
#include "engine/RunProgress.h"

class AutobackupService;
class BackupFileList;
class HistoryData;
class LoginData;
class MainThread;
class RunHistoryStore;
class RunHost;
class SharedHistoryList;

// What a run controller is handed by its run manager. Everything is owned elsewhere and
// outlives the controller; loginData is read on the main thread only.
struct RunEnvironment {
  MainThread* mainThread = nullptr;
  AutobackupService* service = nullptr;
  RunHistoryStore* store = nullptr;
  SharedHistoryList* history = nullptr;
  RunHost* host = nullptr;          // null: RunHost::none()
  RunProgress* progress = nullptr;  // null: RunProgress::none()
  const LoginData* loginData = nullptr;
  int parallelRequests = 1;  // requests a run keeps in flight
};

// The state and main-thread side shared by the backup and the restore run controllers: mode,
// the per-entry display arrays, paging, visibility, the worker thread, and the hand-over of the
// worker's reports to the main thread. Created, used and destroyed on the main thread.
// The window is not drawn here: "visible" is a flag that a window or the CLI sets.
class RunController {
 public:
  static constexpr int kPageSize = 100;

  // Modes.
  static constexpr char kAutomatic = '1';
  static constexpr char kByUser = '2';
  static constexpr char kCancelRequested = '3';
  static constexpr char kFinished = '4';

  RunController(const RunController&) = delete;
  RunController& operator=(const RunController&) = delete;
  // Cancels a running worker and waits for it.
  virtual ~RunController();

  char getMode() const { return m_chMode; }
  HistoryData* getHistoryData() const { return m_p_cHistoryData; }
  const std::string& getClientId() const { return clientId_; }
  bool isBusy() const { return busy_.load(); }
  // mode '3': cancel requested. Nothing for a finished controller.
  void cancel(char mode);

  bool isVisible() const { return visible_; }
  void setVisible(bool visible);
  bool isClosed() const { return closed_; }
  // Closing the window: while the run goes it only hides; otherwise the controller is closed
  // and its owner told (on a later turn of the main thread).
  void close();
  // Closes whatever the mode (teardown and "close after an alert").
  void closeSelf();

  // Told when the controller closes; the owner then drops it. Given the client id.
  void setDisposedEvent(std::function<void(const std::string&)> event) {
    disposed_ = std::move(event);
  }
  void setVisibleChangedEvent(std::function<void(RunController&)> event) {
    visibleChanged_ = std::move(event);
  }

  // Display state, main thread.
  const RunCounters& counters() const { return counters_; }
  const std::vector<int>& statusList() const { return m_pa_iStatusList; }
  const std::vector<char>& errorStatusList() const { return m_pa_iErrorStatusList; }
  const std::vector<int>& situationList() const { return m_pa_iSituationList; }
  const std::string& getStartTimeText() const { return startTimeText_; }
  const std::string& getEndTimeText() const { return endTimeText_; }
  const std::string& getFromFolderText() const { return fromFolderText_; }
  const std::string& getToFolderText() const { return toFolderText_; }
  // "処理中" while a finished run's page loads, the end state after the run, else empty.
  const std::string& getResultText() const { return resultText_; }
  int getPage() const { return m_iPage; }
  int getOffset() const { return m_iOffset; }
  int getAllPage() const { return m_iAllPage; }
  // Entries in a finished run's detail list (after a page load).
  int getDetailCount() const { return detailCount_; }
  // The code the last run ended with (kept after the job fields are cleared).
  int getLastErrorCode() const { return lastErrorCode_; }
  void setPage(int page);

  // The elapsed / remaining line ("経過時間：...").
  std::string getTimeText() const;

 protected:
  RunController(RunEnvironment environment, HistoryData* record, std::string clientId, char mode);

  bool loggedIn() const;
  RunHost& host() const;
  RunProgress& forwarder() { return forwarder_; }

  // Starts `work` on the worker thread; when it returns, `completed` runs on the main thread.
  void startWorker(std::function<void()> work, std::function<void()> completed);
  void joinWorker();
  // Runs `job` on the main thread later, unless this controller is gone by then.
  void postToMain(std::function<void()> job);

  // Applies one report on the main thread (the *_ProgressChanged methods).
  void applyReport(const RunReport& report);
  void showError(int code);

  // The start of exec: false (after closing and asking for a login) when nobody is signed in,
  // false while a run goes; otherwise takes the session and login ids for the worker and shows
  // the transmitting icon.
  bool prepareRun();
  // Writes the run's end into its history entry and shows the first failure: the history
  // save's code, then the final detail save's, then `code`. REQUIRES: worker joined, logged in.
  void recordRunEnd(const std::string& endAt, char status, char errorStatus, int code);
  // The end of every completion, after the owner's completed event: the controller is
  // finished, closed unless shown, and its job fields cleared.
  void finishRun();

  // disp's reset to page 1: true when a finished run's page is to be loaded.
  bool resetToFirstPage();
  // loadPage's start: false when no finished run's page may be loaded now; otherwise sets the
  // page and offset and shows "処理中".
  bool beginPageLoad(int page);
  // loadPage's completion on the main thread: keeps the page and shows the texts of the
  // record found by `kind` (HistoryList::kByClient*Id) and the client id.
  void pageLoaded(std::unique_ptr<BackupFileList> page, std::int32_t count, char kind);

  RunEnvironment env_;
  HistoryData* m_p_cHistoryData;
  std::string clientId_;
  char m_chMode;
  RunCounters counters_;
  std::atomic<bool> busy_{false};
  std::atomic<bool> cancelPending_{false};
  std::atomic<int> errorCode_{0};

  std::vector<int> m_pa_iStatusList;
  std::vector<char> m_pa_iErrorStatusList;
  std::vector<int> m_pa_iSituationList;
  int m_iPage = 1;
  int m_iOffset = 0;
  int m_iAllPage = 1;
  std::string startTimeText_;
  std::string endTimeText_;
  std::string fromFolderText_;
  std::string toFolderText_;
  std::string resultText_;

  std::string sessionId_;  // read by the worker
  std::string loginId_;    // read by the worker
  std::atomic<int> finalSaveCode_{0};
  int lastErrorCode_ = 0;
  std::unique_ptr<BackupFileList> page_;
  int detailCount_ = 0;

 private:
  class Forwarder : public RunProgress {
   public:
    explicit Forwarder(RunController& owner) : owner_(owner) {}
    void report(const RunReport& report) override;

   private:
    RunController& owner_;
  };

  bool visible_ = false;
  bool closed_ = false;
  std::function<void(const std::string&)> disposed_;
  std::function<void(RunController&)> visibleChanged_;
  Forwarder forwarder_{*this};
  std::thread worker_;
  // Jobs posted to the main thread check this before touching the controller.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  const std::weak_ptr<int> aliveWeak_ = alive_;
};
