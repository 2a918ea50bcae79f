#pragma once
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class AppHost;
class LoginData;
class NoticeCursor;
class NoticeList;
class NoticeSettings;
class ORBNoticeWindowController;
class ORBWindowController;

// The notice poll of the shell: the fetch job (`asyncLoadNotice`), the choice of the notice to
// show, the notice window and what its closing records. The controller owns it, binds it to
// the account's records after login and calls asyncLoadNotice from afterLogin and its hourly
// timer. Main thread only.
class NoticeFlow {
 public:
  // Hands the shared records to a window the flow opens.
  using HandOver = std::function<void(ORBWindowController& window)>;

  explicit NoticeFlow(AppHost& host);
  ~NoticeFlow();

  // The signed-in account's records (owned by the controller; null unbinds). A new list starts
  // with nothing on screen.
  void bind(LoginData* login, NoticeList* list, NoticeSettings* settings, HandOver handOver);

  // Checks the session (a lost one goes back to the login window), then fetches unless a
  // fetch runs or a notice is on screen; shows the first unread notice when it is done.
  void asyncLoadNotice();
  // Logout: the fetched notices go, the window closes, a running fetch ends as cancelled.
  void afterLogout();

  bool isBusy() const { return m_bNoticeIsBusy.load(); }
  std::int32_t getDisplayNoticeIdx() const;
  ORBNoticeWindowController* window() const;
  // Fetches actually sent since the start (tests).
  int fetchesSent() const { return fetches_; }

 private:
  void bwNotice_RunWorkerCompleted(int errorCode, const std::shared_ptr<NoticeList>& fetched);
  void openNoticeForm(std::int32_t index);
  void closeNoticeForm();
  void closedNoticeForm(ORBNoticeWindowController& window);

  AppHost& host_;
  LoginData* login_ = nullptr;
  NoticeList* list_ = nullptr;
  NoticeSettings* settings_ = nullptr;
  HandOver handOver_;
  std::unique_ptr<NoticeCursor> cursor_;
  QPointer<ORBNoticeWindowController> window_;
  // Shared with the worker, which reads the cursor's index only through isShowing().
  std::atomic<bool> m_bNoticeIsBusy{false};
  std::shared_ptr<std::atomic<bool>> m_bNoticeCancellationPending;
  int fetches_ = 0;
  // Moves on at each logout and bind: answers that arrive later belong to a past session.
  unsigned epoch_ = 0;
};
