#pragma once
#include "ui/RunWindowView.h"

class ORBRestoreState2WindowController;

// The window of one restore run (the window side of ORBRestoreState2WindowController, which
// the restore manager keeps). Main thread only.
class ORBRestoreState2View : public RunWindowView {
  Q_OBJECT

 public:
  ORBRestoreState2View(AppHost& host, ORBRestoreManagement& management,
                       const std::string& clientRestoreId, QWidget* parent = nullptr);

 protected:
  RunController* controller() const override;
  const BackupFileList* entries() const override;
  QString entryPath(const BackupFileData& entry) const override;
  QString countText() const override;
  QString sizeText() const override;
  QString statusText() const override;
  // An entry that the run leaves alone is reported with code 0; it is shown as "対象外".
  int liveStatus(int code) const override;
  // A restore's status cells carry no error suffix.
  bool showsErrorSuffix() const override { return false; }
  void loadPage(int page) override;
  SharedHistoryList* history() const override { return restoreHistory_; }
  char historyKind() const override;

 private:
  ORBRestoreState2WindowController* run() const;

  ORBRestoreManagement& management_;
};
