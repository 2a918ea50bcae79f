#include "ui/ORBExWindowController.h"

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
  if (!backupManagement_ || !backupSettings_) return host_.isBackuping();
  for (std::int32_t i = 0; i < backupSettings_->getBackupFolderDataCount(); ++i) {
    const std::string& id = backupSettings_->getBackupFolderData(i)->getClientAutobackupId();
    if (!id.empty() && backupManagement_->checkExecBackup(id) != '0') return true;
  }
  return false;
}
