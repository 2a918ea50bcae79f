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
  void passRecordsTo(ORBWindowController& other) const override;

  ORBBackupManagement* backupManagement_ = nullptr;
  ORBRestoreManagement* restoreManagement_ = nullptr;
};
