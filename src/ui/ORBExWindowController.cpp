#include "ui/ORBExWindowController.h"

void ORBExWindowController::passRecordsTo(ORBWindowController& other) const {
  ORBWindowController::passRecordsTo(other);
  if (auto* ex = qobject_cast<ORBExWindowController*>(&other)) {
    ex->setBackupManagement(backupManagement_);
    ex->setRestoreManagement(restoreManagement_);
  }
}
