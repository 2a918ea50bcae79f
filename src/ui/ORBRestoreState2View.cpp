/*
 * Shows the details of one restore run by reading everything from that run's controller. It looks
 * the controller up through the restore manager on every call and holds no pointer to it. Each
 * text and list accessor falls back to an empty value when the manager no longer finds the run, so
 * the window stays usable once the run is gone. loadPage asks the controller for a page and
 * redraws only if this view still exists when the page arrives.
 */
#include "ui/ORBRestoreState2View.h"

#include <QPointer>

#include "records/BackupFileData.h"
#include "records/BackupFileList.h"
#include "records/HistoryList.h"
#include "runs/ORBRestoreManagement.h"
#include "runs/RunStatusText.h"
#include "runs/StatusLabelText.h"

ORBRestoreState2View::ORBRestoreState2View(AppHost& host, ORBRestoreManagement& management,
                                           const std::string& clientRestoreId, QWidget* parent)
    : RunWindowView(host, clientRestoreId, parent), management_(management) {
  setObjectName(QStringLiteral("ORBRestoreState2Window"));
  build(QStringLiteral("復元状況の詳細"), QStringLiteral("復元元"), QStringLiteral("復元先"));
}

// The run is found by this view's client id on each call: searchDispIdx maps the id to the
// manager's index, and getController returns the controller there. Every caller here treats the
// result as possibly null.
ORBRestoreState2WindowController* ORBRestoreState2View::run() const {
  return management_.getController(management_.searchDispIdx(clientId()));
}

RunController* ORBRestoreState2View::controller() const { return run(); }

const BackupFileList* ORBRestoreState2View::entries() const {
  ORBRestoreState2WindowController* r = run();
  return r ? &r->getBackupFileList() : nullptr;
}

QString ORBRestoreState2View::entryPath(const BackupFileData& entry) const {
  // The service separates a restore entry's path components with ":".
  return QString::fromStdString(entry.getFileRelativePath()).replace(QLatin1Char(':'), '/');
}

char ORBRestoreState2View::historyKind() const { return HistoryList::kByClientRestoreId; }

QString ORBRestoreState2View::countText() const {
  ORBRestoreState2WindowController* r = run();
  if (!r) return {};
  // This is the same test as in sizeText. A finished run with an empty status list takes its count
  // from getDetailCount, and any other run takes it from the live fileCount counter. For example,
  // a finished run with a detail count of 12 shows 12 whatever the counter holds.
  const bool shownAgain = r->statusList().empty() && r->getMode() == RunController::kFinished;
  const int count = shownAgain ? r->getDetailCount() : r->counters().fileCount.load();
  return QString::fromStdString(RunStatusText::fileCountLabel(true, count));
}

QString ORBRestoreState2View::sizeText() const {
  ORBRestoreState2WindowController* r = run();
  if (!r) return {};
  // A finished restore's detail list keeps no sizes: nothing to show then.
  if (r->statusList().empty() && r->getMode() == RunController::kFinished)
    return QStringLiteral("-");
  return QString::fromStdString(RunStatusText::fileSizeLabel(true, r->counters().fileSize));
}

QString ORBRestoreState2View::statusText() const {
  ORBRestoreState2WindowController* r = run();
  return r ? QString::fromStdString(r->getStatusText()) : QString();
}

int ORBRestoreState2View::liveStatus(int code) const {
  // Only code 0 is remapped; every other code passes through unchanged.
  return code == 0 ? StatusLabelText::kExcluded : code;
}

void ORBRestoreState2View::loadPage(int page) {
  if (ORBRestoreState2WindowController* r = run()) {
    // The guard lets the callback see whether the window was closed before the page came back;
    // refresh runs only on a view that still exists.
    QPointer<ORBRestoreState2View> self(this);
    r->loadPage(page, [self](ORBRestoreState2WindowController&) {
      if (self) self->refresh();
    });
  }
}
