/*
 * Adds the run managers to what a window hands on and tells whether a configured folder is being
 * backed up. passRecordsTo first passes the base records, then both manager pointers when the
 * other window is also an ORBExWindowController.
 */
#include "ui/ORBExWindowController.h"

#include "runs/BackupRunGuard.h"
#include "runs/ORBBackupManagement.h"
#include "settings/BackupSettings.h"
#include "ui/AppHost.h"

void ORBExWindowController::passRecordsTo(ORBWindowController& other) const {
  ORBWindowController::passRecordsTo(other);
  if (auto* ex = qobject_cast<ORBExWindowController*>(&other)) {
    ex->setBackupManagement(backupManagement_);
    ex->setRestoreManagement(restoreManagement_);
  }
}

bool ORBExWindowController::isConfiguredBackupRunning() const {
  // Without either record it falls back to the host's own backup flag.
  if (!backupManagement_ || !backupSettings_) return host_.isBackuping();
  return BackupRunGuard::anyFolderRunning(*backupSettings_,
                                          BackupRunGuard::answerOf(*backupManagement_));
}
