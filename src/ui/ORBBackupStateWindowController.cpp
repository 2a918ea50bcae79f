/*
 * Backs the backup history window with the backup manager. A history row counts as running when
 * the manager's check for its id answers anything but '0'. Opening a row builds a run window only
 * when the manager agrees to display that record.
 */
#include "ui/ORBBackupStateWindowController.h"

#include "records/HistoryData.h"
#include "runs/ORBBackupManagement.h"
#include "ui/ORBBackupState2View.h"
#include "ui/SectionButtons.h"

ORBBackupStateWindowController::ORBBackupStateWindowController(AppHost& host, QWidget* parent)
    : HistoryStateWindow(host, parent) {
  setObjectName(QStringLiteral("ORBBackupStateWindow"));
  build(SectionButtons::kBackupState, QStringLiteral("バックアップ状況"),
        QStringLiteral("バックアップ元"));
}

const HistoryRepair::ClientId& ORBBackupStateWindowController::clientId() const {
  // Built once on the first call and returned by reference, so every caller gets the same object.
  static const HistoryRepair::ClientId id = &HistoryRepair::backupId;
  return id;
}

bool ORBBackupStateWindowController::running(const std::string& id) const {
  return backupManagement_ && backupManagement_->checkExecBackup(id) != '0';
}

RunWindowView* ORBBackupStateWindowController::makeRunWindow(HistoryData* record) {
  if (!backupManagement_ || !backupManagement_->dispBackup(record)) return nullptr;
  return new ORBBackupState2View(host_, *backupManagement_, record->getClientAutobackupId());
}
