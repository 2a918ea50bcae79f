#pragma once
#include <QPointer>
#include <QTimer>
#include <string>
#include <vector>

#include "runs/HistoryRepair.h"
#include "ui/ORBExWindowController.h"

class HistoryData;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class RunWindowView;

// What the backup and the restore state windows share: the list of a run history, newest
// first, 40 pixels a row, up to 20 rows visible and scrolling beyond; the history job that
// marks entries left running by an ended process (saved); the 5-second refresh that ends
// them in memory and keeps the scroll position; and a row's detail button, which opens the
// run window through the run manager. Main thread only.
class HistoryStateWindow : public ORBExWindowController {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 40;
  static constexpr int kVisibleRows = 20;
  static constexpr int kRefreshMs = 5000;

  ~HistoryStateWindow() override;

  void showSelf() override;
  // The 5-second refresh (tests call it directly).
  void refresh();

  // What is drawn (tests and screenshots).
  int rowCount() const { return static_cast<int>(rows_.size()); }
  QWidget* row(int index) const;
  QScrollArea* scrollArea() const { return scroll_; }
  bool historyJobDone() const { return jobDone_; }
  // The run window opened from this one, if it is open.
  RunWindowView* runWindow() const { return runWindow_; }
  // Presses the detail button of row `index`.
  void openDetail(int index);

 protected:
  HistoryStateWindow(AppHost& host, QWidget* parent);

  virtual SharedHistoryList* history() const = 0;
  virtual const HistoryRepair::ClientId& clientId() const = 0;
  // Whether a run of `id` goes ('0' answers no).
  virtual bool running(const std::string& id) const = 0;
  // Shows the run of `record` through the manager and makes its window; null when it cannot.
  virtual RunWindowView* makeRunWindow(HistoryData* record) = 0;
  virtual bool showsCounts() const = 0;

  // Builds the controls; call once from the subclass constructor.
  void build(int section, const QString& title, const QString& fromCaption);

  void closeEvent(QCloseEvent* event) override;

 private:
  void startHistoryJob();
  QWidget* makeRow(int index);
  void draw();
  std::vector<std::string> leftRunning();

  QVBoxLayout* rowsLayout_ = nullptr;
  QWidget* rowsHost_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  std::vector<QWidget*> rows_;
  QTimer timer_;
  bool jobStarted_ = false;
  bool jobDone_ = false;
  QPointer<RunWindowView> runWindow_;
};
