/*
 * Queues alerts and hands them one at a time to an AlertPresenter. Each display call builds a
 * request with its title and buttons and appends an Entry. schedule() then posts a zero-delay
 * timer turn that calls showNext(), which moves the front entry into showing_ and presents it. The
 * presenter's callback clears showing_ and calls the answer with whether the chosen index equals
 * yesIndex. It then schedules the next entry and, when nothing is left, fires the idle event.
 */
#include "app/AlertQueue.h"

#include <QTimer>

#include "app/MessageBoxPresenter.h"
#include "foundation/Error.h"

namespace {
const char* const kOk = "OK";
const char* const kYes = "はい";
const char* const kNo = "いいえ";
}  // namespace

AlertQueue::AlertQueue(std::unique_ptr<AlertPresenter> presenter)
    : presenter_(presenter ? std::move(presenter) : std::make_unique<MessageBoxPresenter>()) {}

AlertQueue::~AlertQueue() = default;

void AlertQueue::setPresenter(std::unique_ptr<AlertPresenter> presenter) {
  presenter_ = std::move(presenter);
}

// Yes/no kinds list the default button first. WarningConfirmDefaultNo puts いいえ at index 0, which
// is why its entry's yesIndex is 1 and the others use 0.
AlertRequest AlertQueue::request(AlertRequest::Kind kind, const std::string& text) {
  using Kind = AlertRequest::Kind;
  AlertRequest r;
  r.kind = kind;
  r.text = text;
  switch (kind) {
    case Kind::Error:
      r.title = "エラー";
      r.buttons = {kOk};
      break;
    case Kind::Info:
      r.title = "インフォメーション";
      r.buttons = {kOk};
      break;
    case Kind::Warning:
      r.title = "ワーニング";
      r.buttons = {kOk};
      break;
    case Kind::WarningConfirm:
      r.title = "ワーニング";
      r.buttons = {kYes, kNo};
      break;
    case Kind::WarningConfirmDefaultNo:
      r.title = "ワーニング";
      r.buttons = {kNo, kYes};
      break;
    case Kind::Confirm:
      r.title = "確認";
      r.buttons = {kYes, kNo};
      break;
  }
  return r;
}

void AlertQueue::displayError(int code) {
  if (code == 0) return;
  const char* message = Error::getErrorMessage(code);
  // A code that has no message text shows nothing at all.
  if (!message || !*message) return;
  auto same = [code](const Entry& e) {
    return e.request.kind == AlertRequest::Kind::Error && e.request.code == code;
  };
  // Both the alert on screen and every waiting entry are checked, so repeating a code already in
  // play is a no-op.
  if (showing_ && same(*showing_)) return;
  for (const Entry& e : queue_) {
    if (same(e)) return;
  }
  Entry entry{request(AlertRequest::Kind::Error, message), nullptr, -1};
  entry.request.code = code;
  enqueue(std::move(entry));
}

void AlertQueue::displayInfo(const std::string& text) {
  enqueue({request(AlertRequest::Kind::Info, text), nullptr, -1});
}

void AlertQueue::displayWarning(const std::string& text) {
  enqueue({request(AlertRequest::Kind::Warning, text), nullptr, -1});
}

void AlertQueue::displayWarningConfirm(const std::string& text, Answer answer) {
  enqueue({request(AlertRequest::Kind::WarningConfirm, text), std::move(answer), 0});
}

void AlertQueue::displayWarningConfirmDefaultNo(const std::string& text, Answer answer) {
  enqueue({request(AlertRequest::Kind::WarningConfirmDefaultNo, text), std::move(answer), 1});
}

void AlertQueue::displayConfirm(const std::string& text, Answer answer) {
  enqueue({request(AlertRequest::Kind::Confirm, text), std::move(answer), 0});
}

void AlertQueue::enqueue(Entry entry) {
  queue_.push_back(std::move(entry));
  schedule();
}

// scheduled_ stops a second turn from being posted while one is pending. While an alert is shown
// nothing is posted, because its callback reschedules.
void AlertQueue::schedule() {
  if (scheduled_ || showing_ || queue_.empty()) return;
  scheduled_ = true;
  QTimer::singleShot(0, &context_, [this] {
    scheduled_ = false;
    showNext();
  });
}

void AlertQueue::showNext() {
  if (showing_ || queue_.empty()) return;
  showing_ = std::move(queue_.front());
  queue_.pop_front();
  // The generation number ties this callback to this one presentation. A call belonging to an
  // earlier presentation sees a different number and returns.
  const unsigned shown = ++generation_;
  presenter_->present(showing_->request, [this, shown](int chosen) {
    if (!showing_ || shown != generation_) return;
    Entry done = std::move(*showing_);
    showing_.reset();
    // showing_ is reset before the answer runs, so an answer that queues a new alert gets it
    // scheduled. For example, choosing index 0 on a Confirm (yesIndex 0) passes true.
    if (done.answer) done.answer(chosen == done.yesIndex);
    schedule();
    // Idle fires only when the answer and schedule() left nothing shown, waiting or posted.
    if (!showing_ && queue_.empty() && !scheduled_ && idle_) idle_();
  });
}
