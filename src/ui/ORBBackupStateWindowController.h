/*
 * Declares the backup variant of the history window, which supplies the backup history list, the
 * client id selector, the running check, the run window and shown counts.
 */
#pragma once
#include "ui/HistoryStateWindow.h"

// The backup history window (layout "ORBBackupStateWindow"). Main thread only.
class ORBBackupStateWindowController : public HistoryStateWindow {
  Q_OBJECT

 public:
  explicit ORBBackupStateWindowController(AppHost& host, QWidget* parent = nullptr);

 protected:
  SharedHistoryList* history() const override { return backupHistory_; }
  const HistoryRepair::ClientId& clientId() const override;
  bool running(const std::string& id) const override;
  RunWindowView* makeRunWindow(HistoryData* record) override;
  bool showsCounts() const override { return true; }
};
