#pragma once
#include <QObject>
#include <deque>
#include <memory>
#include <optional>

#include "app/AlertPresenter.h"
#include "ui/Alerts.h"

// The program's one alert queue: alerts are shown one at a time, in the order asked, each
// from a turn of its own of the event loop, so the caller (a timer slot, a job's completion)
// never runs inside a modal loop. An error whose code is already waiting or shown is not
// queued again. Main thread only.
class AlertQueue : public Alerts {
 public:
  // null: message boxes.
  explicit AlertQueue(std::unique_ptr<AlertPresenter> presenter = nullptr);
  ~AlertQueue() override;

  void setPresenter(std::unique_ptr<AlertPresenter> presenter);

  void displayError(int code) override;
  void displayInfo(const std::string& text) override;
  void displayWarning(const std::string& text) override;
  void displayWarningConfirm(const std::string& text, Answer answer) override;
  void displayWarningConfirmDefaultNo(const std::string& text, Answer answer) override;
  void displayConfirm(const std::string& text, Answer answer) override;

  // The request for `kind` with its title and buttons.
  static AlertRequest request(AlertRequest::Kind kind, const std::string& text);

  bool isShowing() const { return showing_.has_value(); }
  std::size_t waiting() const { return queue_.size(); }
  // Told each time the queue has become empty and nothing is shown.
  void setIdleEvent(std::function<void()> idle) { idle_ = std::move(idle); }
  // Forgets what waits (the answers are not called); the alert on screen stays.
  void clear() { queue_.clear(); }

 private:
  struct Entry {
    AlertRequest request;
    Answer answer;  // null for the OK-only alerts
    int yesIndex = -1;
  };
  void enqueue(Entry entry);
  void schedule();
  void showNext();

  std::unique_ptr<AlertPresenter> presenter_;
  std::deque<Entry> queue_;
  std::optional<Entry> showing_;
  std::function<void()> idle_;
  QObject context_;  // scheduled turns end with the queue
  bool scheduled_ = false;
  unsigned generation_ = 0;
};
