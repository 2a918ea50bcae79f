#pragma once
#include "ui/ORBWindowController.h"

class ORBBackupManagement;
class ORBRestoreManagement;

// A window that also reaches the run managers (never owned by the window).
class ORBExWindowController : public ORBWindowController {
  Q_OBJECT

 public:
  using ORBWindowController::ORBWindowController;

  void setBackupManagement(ORBBackupManagement* v) { backupManagement_ = v; }
  void setRestoreManagement(ORBRestoreManagement* v) { restoreManagement_ = v; }

 protected:
  // Whether a backup of one of the configured folders runs now (settings cannot change then).
  // Without the backup manager, whether any backup runs.
  bool isConfiguredBackupRunning() const;
  void passRecordsTo(ORBWindowController& other) const override;

  ORBBackupManagement* backupManagement_ = nullptr;
  ORBRestoreManagement* restoreManagement_ = nullptr;
};
