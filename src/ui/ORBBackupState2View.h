#pragma once
#include "ui/RunWindowView.h"

class ORBBackupState2WindowController;

// The window of one backup run (the window side of ORBBackupState2WindowController, which
// the backup manager keeps). Main thread only.
class ORBBackupState2View : public RunWindowView {
  Q_OBJECT

 public:
  // The manager must outlive the window; it is asked for the controller of `clientAutobackupId`
  // on every draw.
  ORBBackupState2View(AppHost& host, ORBBackupManagement& management,
                      const std::string& clientAutobackupId, QWidget* parent = nullptr);

 protected:
  RunController* controller() const override;
  const BackupFileList* entries() const override;
  QString entryPath(const BackupFileData& entry) const override;
  QString countText() const override;
  QString sizeText() const override;
  QString statusText() const override;
  void loadPage(int page) override;
  SharedHistoryList* history() const override { return backupHistory_; }
  char historyKind() const override;

 private:
  ORBBackupState2WindowController* run() const;

  ORBBackupManagement& management_;
};
