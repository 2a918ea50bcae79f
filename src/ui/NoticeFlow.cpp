/*
 * Drives the notice poll. asyncLoadNotice checks the session and then runs a fetch job into a
 * fresh NoticeList. The completion gives the fetched list to the cursor, which answers with the
 * index to open, if any. When the notice window closes, its read flag is recorded and the cursor
 * names the next notice to show. epoch_, which bind and afterLogout move on, and a cancel flag
 * made for each fetch make late answers from an earlier session drop out. m_bNoticeIsBusy allows
 * one fetch at a time.
 */
#include "ui/NoticeFlow.h"

#include "records/LoginData.h"
#include "serviceclient/AccountService.h"
#include "settings/NoticeCursor.h"
#include "settings/NoticeList.h"
#include "settings/NoticeSettings.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"
#include "ui/ORBNoticeWindowController.h"

namespace {
// The form id a notice window closes with when the session has ended.
constexpr int kLoggedOut = 5;
}  // namespace

NoticeFlow::NoticeFlow(AppHost& host)
    : host_(host), m_bNoticeCancellationPending(std::make_shared<std::atomic<bool>>(false)) {}

// Destroying the flow closes its window through closeNoticeForm, so nothing is recorded for that
// notice.
NoticeFlow::~NoticeFlow() { closeNoticeForm(); }

void NoticeFlow::bind(LoginData* login, NoticeList* list, NoticeSettings* settings,
                      HandOver handOver) {
  // The old window is closed before the records it points into are replaced.
  closeNoticeForm();
  login_ = login;
  list_ = list;
  settings_ = settings;
  handOver_ = std::move(handOver);
  ++epoch_;
  cursor_ = list ? std::make_unique<NoticeCursor>(*list) : nullptr;
}

ORBNoticeWindowController* NoticeFlow::window() const { return window_; }

std::int32_t NoticeFlow::getDisplayNoticeIdx() const {
  return cursor_ ? cursor_->getDisplayNoticeIdx() : -1;
}

void NoticeFlow::asyncLoadNotice() {
  // The epoch is captured now, so a login answer that arrives after a bind or a logout is ignored.
  host_.checkLoginAsync([this, epoch = epoch_](bool valid) {
    if (epoch != epoch_) return;
    if (!valid) {
      host_.openLoginFormNotReLogin();
      return;
    }
    // Busy is checked only after the login answer, so overlapping calls may each check the
    // session, but only one of them starts a fetch.
    if (!cursor_ || !login_ || m_bNoticeIsBusy.load()) return;
    m_bNoticeIsBusy = true;
    // Each fetch has its own cancel flag, so a logout cancels exactly the fetch that runs.
    m_bNoticeCancellationPending = std::make_shared<std::atomic<bool>>(false);
    auto cancel = m_bNoticeCancellationPending;
    // The fetch fills a separate list. The bound list_ changes only on the main thread, through
    // the cursor's takeFetched.
    auto fetched = std::make_shared<NoticeList>(list_->getAccountId(), list_->getSaveDirPath());
    auto errorCode = std::make_shared<int>(0);
    const std::string sessionId = login_->getSessionId().value_or("");
    const bool usageFlg = settings_ && settings_->getUsageFlg();
    const NoticeCursor* cursor = cursor_.get();
    // Read on the main thread now. If a notice is on screen, the worker sets the cancel flag, and
    // the completion then just clears busy.
    const bool showing = cursor->isShowing();
    if (!showing) ++fetches_;
    AccountService& service = host_.service();
    host_.runJob(
        [fetched, errorCode, cancel, &service, sessionId, usageFlg, showing] {
          // A notice being read is not disturbed: nothing is fetched.
          if (showing) {
            cancel->store(true);
            return;
          }
          if (cancel->load()) return;
          *errorCode = service.getNoticeList(*fetched, sessionId, usageFlg);
        },
        [this, fetched, errorCode, cancel, epoch = epoch_] {
          // Busy is cleared on both paths, so the next poll can start a fetch.
          if (cancel->load() || epoch != epoch_) {
            m_bNoticeIsBusy = false;
            return;
          }
          bwNotice_RunWorkerCompleted(*errorCode, fetched);
        });
  });
}

void NoticeFlow::bwNotice_RunWorkerCompleted(int errorCode,
                                             const std::shared_ptr<NoticeList>& fetched) {
  m_bNoticeIsBusy = false;
  if (errorCode != 0) {
    host_.alerts().displayError(errorCode);
    return;
  }
  if (!cursor_) return;
  // A negative index means there is nothing to open.
  const std::int32_t index = cursor_->takeFetched(*fetched);
  if (index >= 0) openNoticeForm(index);
}

void NoticeFlow::openNoticeForm(std::int32_t index) {
  closeNoticeForm();
  const NoticeData* notice = list_ ? list_->getNoticeData(index) : nullptr;
  if (!notice) return;
  auto* window = new ORBNoticeWindowController(host_);
  // The shared records are handed over before the notice is set and the window shown.
  if (handOver_) handOver_(*window);
  window->setNoticeData(*notice);
  window->setClosedEvent([this](ORBWindowController& closed) {
    closedNoticeForm(static_cast<ORBNoticeWindowController&>(closed));
  });
  window_ = window;
  window->showSelf();
}

void NoticeFlow::closeNoticeForm() {
  if (!window_) return;
  // Closed by the flow, the window reports nothing: its notice stays unread.
  window_->setClosedEvent(nullptr);
  window_->closeSelf();
  window_ = nullptr;
}

void NoticeFlow::closedNoticeForm(ORBNoticeWindowController& window) {
  window_ = nullptr;
  // When the window closed because the session ended, the flow goes back to login and records no
  // read flag.
  if (window.getOpenFormId() == kLoggedOut) {
    host_.openLoginFormNotReLogin();
    return;
  }
  if (!cursor_) return;
  // The read flag is stored on the notice at the cursor's current index, before the cursor moves
  // on.
  if (NoticeData* shown = list_->getNoticeData(cursor_->getDisplayNoticeIdx()))
    shown->setNoticeRead(window.getNoticeRead());
  std::int32_t next = -1;
  // A nonzero result is shown, and no further notice opens.
  const int rc = cursor_->closedNoticeForm(next);
  if (rc != 0) {
    host_.alerts().displayError(rc);
    return;
  }
  if (next >= 0) openNoticeForm(next);
}

void NoticeFlow::afterLogout() {
  ++epoch_;
  // Only a fetch that is running has a flag worth setting; the epoch bump already makes any later
  // completion drop its result.
  if (m_bNoticeIsBusy.load()) m_bNoticeCancellationPending->store(true);
  closeNoticeForm();
  if (list_) list_->releaseNoticeDataList();
  if (cursor_) cursor_->reset();
}
