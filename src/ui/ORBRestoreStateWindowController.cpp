/*
 * Fits the shared history state window to restores. It supplies the restore history list and the
 * restore id accessor that identifies records, and it asks the restore manager whether a record's
 * run is still going and to open that run's window.
 */
#include "ui/ORBRestoreStateWindowController.h"

#include "records/HistoryData.h"
#include "runs/ORBRestoreManagement.h"
#include "ui/ORBRestoreState2View.h"
#include "ui/SectionButtons.h"

ORBRestoreStateWindowController::ORBRestoreStateWindowController(AppHost& host, QWidget* parent)
    : HistoryStateWindow(host, parent) {
  setObjectName(QStringLiteral("ORBRestoreStateWindow"));
  build(SectionButtons::kRestoreState, QStringLiteral("復元状況"), QStringLiteral("復元元"));
}

const HistoryRepair::ClientId& ORBRestoreStateWindowController::clientId() const {
  static const HistoryRepair::ClientId id = &HistoryRepair::restoreId;
  return id;
}

// Any answer from checkExecRestore other than '0' counts as running; with no restore manager,
// nothing is running.
bool ORBRestoreStateWindowController::running(const std::string& id) const {
  return restoreManagement_ && restoreManagement_->checkExecRestore(id) != '0';
}

RunWindowView* ORBRestoreStateWindowController::makeRunWindow(HistoryData* record) {
  // The caller gets null when there is no manager or when dispRestore refuses the record.
  if (!restoreManagement_ || !restoreManagement_->dispRestore(record)) return nullptr;
  return new ORBRestoreState2View(host_, *restoreManagement_, record->getClientRestoreId());
}
