#pragma once
#include <QPointer>
#include <QTimer>
#include <string>

#include "ui/ORBExWindowController.h"

class BackupFileData;
class BackupFileList;
class HistoryData;
class ORBStatusLabel;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class RunController;

// The window of one backup or restore run: its times, folders, counts, status and time lines,
// and its entries 100 to a page, each with its status label and progress bar. It only draws:
// the run controller (found through its run manager by client id, since the manager may drop
// it) keeps every value and array, and the window reads them on its own one-second timer.
// Closing it while the run goes only hides the run; closing a finished run closes its
// controller. Main thread only.
class RunWindowView : public ORBExWindowController {
  Q_OBJECT

 public:
  static constexpr int kPageSize = 100;

  ~RunWindowView() override;

  // Reads the controller now and draws (the timer does the same every second).
  void refresh();
  const std::string& clientId() const { return clientId_; }

  // What the rows show (tests and screenshots).
  int shownRowCount() const;
  QString rowPath(int row) const;
  ORBStatusLabel* rowStatus(int row) const;
  int rowPercent(int row) const;

 protected:
  RunWindowView(AppHost& host, std::string clientId, QWidget* parent);

  // The run's controller, or null once its manager has dropped it.
  virtual RunController* controller() const = 0;
  // The live entries of a run, or the loaded page of a finished run.
  virtual const BackupFileList* entries() const = 0;
  virtual QString entryPath(const BackupFileData& entry) const = 0;
  virtual QString countText() const = 0;
  virtual QString sizeText() const = 0;
  virtual QString statusText() const = 0;
  // A live display code of an entry (restore: 0 is an excluded entry).
  virtual int liveStatus(int code) const { return code; }
  virtual bool showsErrorSuffix() const { return true; }
  // Loads a page of a finished run's detail list.
  virtual void loadPage(int page) = 0;
  // The history this run's record lives in, and the kind of id that finds it there.
  virtual SharedHistoryList* history() const = 0;
  virtual char historyKind() const = 0;

  // Builds the controls; call once from the subclass constructor.
  void build(const QString& title, const QString& fromCaption, const QString& toCaption);
  // Copies of the run's record (empty values when it is gone).
  HistoryData record() const;

  void closeEvent(QCloseEvent* event) override;

 private:
  void drawRows(RunController& run);
  void showPage(int page);

  std::string clientId_;
  QTimer timer_;
  QLabel* startTime_ = nullptr;
  QLabel* endTime_ = nullptr;
  QLabel* fromFolder_ = nullptr;
  QLabel* toFolder_ = nullptr;
  QLabel* fileCount_ = nullptr;
  QLabel* fileSize_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* time_ = nullptr;
  QTableWidget* table_ = nullptr;
  QPushButton* prev_ = nullptr;
  QPushButton* next_ = nullptr;
  QLabel* page_ = nullptr;
  QPushButton* close_ = nullptr;
  // The first entry and the count of the rows drawn, to rebuild only when they change.
  int drawnFirst_ = -1;
  int drawnCount_ = -1;
  int drawnPage_ = -1;
  const BackupFileList* drawnList_ = nullptr;
};
