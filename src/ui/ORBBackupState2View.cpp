/*
 * Draws the detail window of one backup run from the backup manager's controller. Every text, the
 * file list and page loads look that controller up again by the client autobackup id. If the
 * manager no longer holds the run, the window draws empty texts and no list. Counts and sizes of a
 * finished run that was never walked come from its history record.
 */
#include "ui/ORBBackupState2View.h"

#include <QPointer>

#include "foundation/Common.h"
#include "records/BackupFileData.h"
#include "records/HistoryData.h"
#include "records/HistoryList.h"
#include "runs/ORBBackupManagement.h"
#include "runs/RunStatusText.h"

ORBBackupState2View::ORBBackupState2View(AppHost& host, ORBBackupManagement& management,
                                         const std::string& clientAutobackupId, QWidget* parent)
    : RunWindowView(host, clientAutobackupId, parent), management_(management) {
  setObjectName(QStringLiteral("ORBBackupState2Window"));
  build(QStringLiteral("バックアップ状況の詳細"), QStringLiteral("バックアップ元"),
        QStringLiteral("バックアップ先"));
}

// Looked up on every call rather than kept, so the result may be null; every caller here checks it
// before use.
ORBBackupState2WindowController* ORBBackupState2View::run() const {
  return management_.getController(management_.searchDispIdx(clientId()));
}

RunController* ORBBackupState2View::controller() const { return run(); }

const BackupFileList* ORBBackupState2View::entries() const {
  ORBBackupState2WindowController* r = run();
  return r ? &r->getBackupFileList() : nullptr;
}

QString ORBBackupState2View::entryPath(const BackupFileData& entry) const {
  return QString::fromStdString(entry.getFilePath());
}

char ORBBackupState2View::historyKind() const { return HistoryList::kByClientAutobackupId; }

QString ORBBackupState2View::countText() const {
  ORBBackupState2WindowController* r = run();
  if (!r) return {};
  // A finished run shown again never walked: its record holds the totals.
  if (r->counters().fileCount < 0 && r->getMode() == RunController::kFinished) {
    return QString::fromStdString(RunStatusText::fileCountLabel(true, record().getFileCount()));
  }
  return QString::fromStdString(r->getFileCountText());
}

QString ORBBackupState2View::sizeText() const {
  ORBBackupState2WindowController* r = run();
  if (!r) return {};
  // This is the same fallback as in countText: a negative file count on a finished run means the
  // size comes from the record's total.
  if (r->counters().fileCount < 0 && r->getMode() == RunController::kFinished) {
    return QString::fromStdString(RunStatusText::fileSizeLabel(true, record().getFileSize()));
  }
  return QString::fromStdString(r->getFileSizeText());
}

QString ORBBackupState2View::statusText() const {
  ORBBackupState2WindowController* r = run();
  return r ? QString::fromStdString(r->getStatusText()) : QString();
}

void ORBBackupState2View::loadPage(int page) {
  if (ORBBackupState2WindowController* r = run()) {
    // The page loads through the controller, and its callback may arrive after this window is
    // gone; the QPointer then turns the refresh into a no-op.
    QPointer<ORBBackupState2View> self(this);
    r->loadPage(page, [self](ORBBackupState2WindowController&) {
      if (self) self->refresh();
    });
  }
}
