/*
 * Provides the backup settings window. It shows the auto-backup and hidden-file switches, the
 * timing text, the destination path and one row per source folder, with a run-now or interrupt
 * link and a remove link. dispScreen fills everything from backupSettings_; it runs at first show
 * and again whenever a child input window closes. A timer then refreshes each row's running state
 * from backupManagement_ through BackupRunGuard. Changes go into backupSettings_ first, are saved
 * by a window job, and are rolled back if the save fails. The destination path comes from the
 * account service after a session check; each load has its own cancel flag.
 */
#include "ui/ORBBackupSettingsWindowController.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>

#include "engine/SharedHistoryList.h"
#include "foundation/Common.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "platform/Clock.h"
#include "records/FileData.h"
#include "records/LoginData.h"
#include "runs/BackupRunGuard.h"
#include "runs/ORBBackupManagement.h"
#include "schedule/AutobackupTrigger.h"
#include "schedule/Schedule.h"
#include "serviceclient/AccountService.h"
#include "settings/BackupSettings.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"
#include "ui/ORBBackupTimingInputWindowController.h"
#include "ui/ORBFromFolderInputWindowController.h"
#include "ui/ORBStatusLabel.h"
#include "ui/ORBToFolderInputWindowController.h"
#include "ui/SectionButtons.h"
#include "ui/WindowParts.h"
#include "ui_ORBBackupSettingsWindow.h"

namespace {

// Message codes shown through alerts, and the form id used to go back to login.
constexpr int kChooseToFolder = 8023;
constexpr int kCancelling = 8006;
constexpr int kBackToLogin = 5;
constexpr int kStatusWidth = 110;
constexpr int kExecWidth = 130;
constexpr int kRemoveWidth = 90;
// The dynamic property that holds a label's untruncated text, so each resize shortens it again
// from the full text.
const char* const kFullText = "fullText";

QString runNowText() { return QStringLiteral("今すぐ実行する"); }
QString interruptText() { return QStringLiteral("中断する"); }

// Shows `label`'s full text shortened in the middle to its width (paths keep both ends).
void elide(QLabel* label) {
  const QString full = label->property(kFullText).toString();
  // This depends on the label's current width, so it is called again after layouts settle and on
  // each resize.
  label->setText(label->fontMetrics().elidedText(full, Qt::ElideMiddle, label->width()));
}

}  // namespace

ORBBackupSettingsWindowController::ORBBackupSettingsWindowController(AppHost& host, QWidget* parent)
    : ORBExWindowController(host, parent), ui_(std::make_unique<Ui::ORBBackupSettingsWindow>()) {
  ui_->setupUi(this);
  setObjectName(QStringLiteral("ORBBackupSettingsWindow"));
  auto* sections = new SectionButtons(
      SectionButtons::kBackupSettings, [this](int formId) { closeSelf(formId, false); }, this);
  ui_->layoutMain->insertWidget(0, sections);
  WindowParts::styleTitle(ui_->lblTitle, 1.25);
  WindowParts::styleTitle(ui_->lblFromFolderCaption, 1.0);
  for (QPushButton* link : {ui_->lnkTiming, ui_->lnkToFolder, ui_->lnkAddFolder})
    WindowParts::styleAsLink(link);
  ui_->lblToFolder->setProperty(kFullText, QString());
  // The Ignored policy keeps a long destination path from widening the window; the label still
  // keeps at least 160 pixels.
  ui_->lblToFolder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  ui_->lblToFolder->setMinimumWidth(160);

  QWidget* previous = nullptr;
  // Tab order runs through the section buttons and then to the auto-backup switch.
  for (QPushButton* b : sections->findChildren<QPushButton*>()) {
    if (previous) setTabOrder(previous, b);
    previous = b;
  }
  if (previous) setTabOrder(previous, ui_->btnAutoBackup);

  // The clicks have already flipped the switches; the handlers decide what they show.
  connect(ui_->btnAutoBackup, &QPushButton::clicked, this, [this] { changeAutoBackup(); });
  connect(ui_->btnHideFile, &QPushButton::clicked, this, [this] { changeHideFile(); });
  connect(ui_->lnkTiming, &QPushButton::clicked, this, [this] { changeTiming(); });
  connect(ui_->lnkToFolder, &QPushButton::clicked, this, [this] { changeToFolder(); });
  connect(ui_->lnkAddFolder, &QPushButton::clicked, this, [this] { addFolder(); });
  timer_.setInterval(kRefreshMs);
  // Each tick updates the row states only; it does not rebuild the rows.
  connect(&timer_, &QTimer::timeout, this, [this] { tmrRefresh_Tick(); });
  setMinimumWidth(640);
}

ORBBackupSettingsWindowController::~ORBBackupSettingsWindowController() = default;

void ORBBackupSettingsWindowController::showSelf() {
  ORBExWindowController::showSelf();
  // Only the first show fills the screen; child windows refresh it through childClosed.
  if (displayed_) return;
  displayed_ = true;
  dispScreen();
}

QWidget* ORBBackupSettingsWindowController::row(int index) const {
  return index >= 0 && index < rowCount() ? rows_[static_cast<std::size_t>(index)] : nullptr;
}

void ORBBackupSettingsWindowController::dispScreen() {
  // Without settings, both switches show OFF, the timing shows the unset text, and no rows are
  // built.
  const bool ready = backupSettings_ != nullptr;
  showAutoBackup(ready && backupSettings_->getAutoBackupFlg());
  std::string timing;
  if (ready)
    Common::getBackupTimingText(timing, S_AUTOBACKUP_TIMING::fromSettings(*backupSettings_));
  ui_->lblTiming->setText(timing.empty() ? QStringLiteral("未設定") : WindowParts::qs(timing));
  showHideFile(ready && backupSettings_->getHideFileBackupFlg());
  buildRows();
  // One tick right away, so the rows show the real running state without waiting for the first
  // interval.
  tmrRefresh_Tick();
  timer_.start();
  // Every display reloads the destination path; asyncLoadToFolder cancels any load still running.
  asyncLoadToFolder();
}

void ORBBackupSettingsWindowController::childClosed(ORBWindowController& child) {
  (void)child;
  // Any child closing causes a full redisplay; what the child did is not examined.
  dispScreen();
}

void ORBBackupSettingsWindowController::closeEvent(QCloseEvent* event) {
  timer_.stop();
  // The flag exists only once a load has started, hence the null check.
  if (m_bLoadToFolderCancellationPending) m_bLoadToFolderCancellationPending->store(true);
  ORBExWindowController::closeEvent(event);
}

// ---- Rows ----

void ORBBackupSettingsWindowController::buildRows() {
  // Later: the press that removes a folder comes from a link in its row.
  for (QWidget* r : rows_) {
    ui_->layoutFolderRows->removeWidget(r);
    // The row is hidden at once, because deleteLater keeps it alive until the event loop turns.
    r->hide();
    r->deleteLater();
  }
  rows_.clear();
  const int count = backupSettings_ ? backupSettings_->getBackupFolderDataCount() : 0;
  QWidget* previous = ui_->lnkAddFolder;
  for (int i = 0; i < count; ++i) {
    const QString path = WindowParts::qs(backupSettings_->getBackupFolderData(i)->getFolderPath());
    auto* r = new QFrame(ui_->folderRows);
    r->setObjectName(QStringLiteral("row%1").arg(i));
    r->setFixedHeight(kRowHeight);
    r->setAutoFillBackground(true);
    // Odd positions are shaded, as in the history lists.
    r->setBackgroundRole(i % 2 == 1 ? QPalette::AlternateBase : QPalette::Base);
    auto* layout = new QHBoxLayout(r);
    layout->setContentsMargins(10, 0, 8, 0);
    layout->setSpacing(8);
    auto* name = new QLabel(r);
    name->setObjectName(QStringLiteral("lblFolderPath"));
    name->setProperty(kFullText, path);
    name->setToolTip(path);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setMinimumWidth(120);
    layout->addWidget(name, 1);
    auto* status = new ORBStatusLabel(r);
    status->setObjectName(QStringLiteral("lblStatus"));
    status->setFixedWidth(kStatusWidth);
    layout->addWidget(status);
    auto* exec = new QPushButton(runNowText(), r);
    exec->setObjectName(QStringLiteral("lnkExec"));
    WindowParts::styleAsLink(exec);
    exec->setFixedWidth(kExecWidth);
    layout->addWidget(exec);
    auto* remove = new QPushButton(QStringLiteral("設定解除"), r);
    remove->setObjectName(QStringLiteral("lnkRemove"));
    WindowParts::styleAsLink(remove);
    remove->setFixedWidth(kRemoveWidth);
    remove->setAccessibleName(QStringLiteral("設定解除 %1").arg(path));
    layout->addWidget(remove);
    // The index is captured when the row is built. Every removal rebuilds all rows, so the indices
    // keep matching the settings.
    connect(exec, &QPushButton::clicked, this, [this, i] { execClicked(i); });
    connect(remove, &QPushButton::clicked, this, [this, i] { removeClicked(i); });
    // Position i puts the row before any widget that follows in layoutFolderRows.
    ui_->layoutFolderRows->insertWidget(i, r);
    r->show();
    // Tab order runs from the add-folder link through each row's run link and then its remove
    // link.
    setTabOrder(previous, exec);
    setTabOrder(exec, remove);
    previous = remove;
    rows_.push_back(r);
    // New rows start idle; the caller's tmrRefresh_Tick then sets the real state.
    showRow(i, false);
  }
  ui_->lblNoFolders->setVisible(count == 0);
  // For example, 0 folders still leave room for 1 row, next to the no-folders label, and more than
  // kVisibleRows folders scroll.
  const int visible = std::clamp(count, 1, kVisibleRows);
  ui_->scrFolders->setFixedHeight(visible * kRowHeight + 2 * ui_->scrFolders->frameWidth());
  if (layout()) layout()->activate();
  resize(width(), sizeHint().height());
  // Paths are shortened only after the resize, once the labels have their final widths.
  for (QWidget* r : rows_) elide(r->findChild<QLabel*>(QStringLiteral("lblFolderPath")));
}

void ORBBackupSettingsWindowController::showRow(int index, bool running) {
  QWidget* r = row(index);
  if (!r) return;
  // The status label gets 1 while a run goes and 0 otherwise.
  r->findChild<ORBStatusLabel*>(QStringLiteral("lblStatus"))->setStatus(running ? 1 : 0);
  auto* exec = r->findChild<QPushButton*>(QStringLiteral("lnkExec"));
  exec->setText(running ? interruptText() : runNowText());
  const QString path =
      r->findChild<QLabel*>(QStringLiteral("lblFolderPath"))->property(kFullText).toString();
  // The accessible name combines the link's current action with the folder path.
  exec->setAccessibleName(exec->text() + QLatin1Char(' ') + path);
}

void ORBBackupSettingsWindowController::resizeEvent(QResizeEvent* event) {
  ORBExWindowController::resizeEvent(event);
  elide(ui_->lblToFolder);
  for (QWidget* r : rows_) elide(r->findChild<QLabel*>(QStringLiteral("lblFolderPath")));
}

void ORBBackupSettingsWindowController::tmrRefresh_Tick() {
  // Any answer other than '0' counts as running.
  for (int i = 0; i < rowCount(); ++i) showRow(i, folderAnswer(i) != '0');
}

char ORBBackupSettingsWindowController::folderAnswer(int index) const {
  const BackupFolderData* folder =
      backupSettings_ ? backupSettings_->getBackupFolderData(index) : nullptr;
  // A missing folder or a missing run manager reads as '0', so the row shows idle.
  if (!folder || !backupManagement_) return '0';
  return BackupRunGuard::folderAnswer(*folder, BackupRunGuard::answerOf(*backupManagement_));
}

// ---- Switches ----

void ORBBackupSettingsWindowController::showAutoBackup(bool on) {
  ui_->btnAutoBackup->setChecked(on);
  ui_->btnAutoBackup->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

void ORBBackupSettingsWindowController::showHideFile(bool on) {
  ui_->btnHideFile->setChecked(on);
  ui_->btnHideFile->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

void ORBBackupSettingsWindowController::changeAutoBackup() {
  // The click has already flipped the button. Showing the stored value first means every early
  // return leaves the switch as it was.
  const bool stored = backupSettings_ && backupSettings_->getAutoBackupFlg();
  showAutoBackup(stored);
  if (!backupSettings_ || isProcessing()) return;
  if (backupRunning()) {
    host_.alerts().displayError(BackupRunGuard::kSettingsChangeRefused);
    return;
  }
  // Turning auto-backup on requires a destination; turning it off does not.
  if (!stored && backupSettings_->getToFolderId().empty()) {
    host_.alerts().displayError(kChooseToFolder);
    return;
  }
  // The new value is applied and shown before the save; the callback undoes both if the save
  // fails.
  backupSettings_->setAutoBackupFlg(!stored);
  showAutoBackup(!stored);
  saveSettings([this, stored](int rc) {
    if (rc == 0) return;
    backupSettings_->setAutoBackupFlg(stored);
    showAutoBackup(stored);
    host_.alerts().displayError(rc);
  });
}

void ORBBackupSettingsWindowController::changeHideFile() {
  // Works the same way as changeAutoBackup, without the destination check.
  const bool stored = backupSettings_ && backupSettings_->getHideFileBackupFlg();
  showHideFile(stored);
  if (!backupSettings_ || isProcessing()) return;
  if (backupRunning()) {
    host_.alerts().displayError(BackupRunGuard::kSettingsChangeRefused);
    return;
  }
  backupSettings_->setHideFileBackupFlg(!stored);
  showHideFile(!stored);
  saveSettings([this, stored](int rc) {
    if (rc == 0) return;
    backupSettings_->setHideFileBackupFlg(stored);
    showHideFile(stored);
    host_.alerts().displayError(rc);
  });
}

// ---- Children ----

void ORBBackupSettingsWindowController::changeTiming() {
  // The timing and the destination cannot change while a backup runs. Adding a folder below has no
  // such check.
  if (isProcessing()) return;
  if (backupRunning()) {
    host_.alerts().displayError(BackupRunGuard::kSettingsChangeRefused);
    return;
  }
  openChild(new ORBBackupTimingInputWindowController(host_));
}

void ORBBackupSettingsWindowController::changeToFolder() {
  if (isProcessing()) return;
  if (backupRunning()) {
    host_.alerts().displayError(BackupRunGuard::kSettingsChangeRefused);
    return;
  }
  openChild(new ORBToFolderInputWindowController(host_));
}

void ORBBackupSettingsWindowController::addFolder() {
  if (isProcessing()) return;
  openChild(new ORBFromFolderInputWindowController(host_));
}

// ---- Folder rows: run now, interrupt, remove ----

void ORBBackupSettingsWindowController::execClicked(int index) {
  if (!backupSettings_ || isProcessing()) return;
  BackupFolderData* folder = backupSettings_->getBackupFolderData(index);
  if (!folder) {
    // An index with no folder is only logged.
    Log::writeErrorLog(__FILE__, "execClicked", __LINE__, Error::getErrorMessage(9999));
    return;
  }
  const std::string id = folder->getClientAutobackupId();
  // A stored client id means a run was started for this folder.
  if (!id.empty()) {
    const char answer = backupManagement_ ? backupManagement_->checkExecBackup(id) : '0';
    // Answers '1' and '2' cancel the run, '3' shows the cancelling notice, and any other answer
    // clears the stored id.
    if (answer == '1' || answer == '2') {
      backupManagement_->cancelBackup(id);
      return;
    }
    if (answer == '3') {
      Log::writeNormalLog(__FILE__, "execClicked", __LINE__, Error::getErrorMessage(kCancelling));
      host_.alerts().displayInfo(WindowParts::messageOf(kCancelling));
      return;
    }
    // Left over from a run that has ended: this press only forgets it.
    folder->setClientAutobackupId("");
    saveSettingsQuietly();
    showRow(index, false);
    return;
  }
  // With no run of its own, the folder still cannot start while any other backup runs.
  if (backupRunning()) {
    host_.alerts().displayError(BackupRunGuard::kUserRunRefused);
    return;
  }
  const int rc = backup(index);
  // kCancelling is shown as information; any other nonzero result is shown as an error.
  if (rc == kCancelling) {
    host_.alerts().displayInfo(WindowParts::messageOf(rc));
  } else if (rc != 0) {
    host_.alerts().displayError(rc);
  }
}

int ORBBackupSettingsWindowController::backup(int index) {
  // Missing records return 1001 without trying to start anything.
  if (!backupSettings_ || !backupHistory_ || !backupManagement_) return 1001;
  QPointer<ORBBackupSettingsWindowController> self(this);
  const int rc = AutobackupTrigger::execUserBackup(*backupSettings_, *backupHistory_,
                                                   *backupManagement_, host_.clock().now(), index,
                                                   [self](ORBBackupState2WindowController& run) {
                                                     // The run's completion is applied only while this
                                                     // window exists and is not closing.
                                                     if (self && !self->isClosing())
                                                       self->completedBackup(run);
                                                   });
  // The row switches to running only if the start succeeded.
  showRow(index, rc == 0);
  return rc;
}

void ORBBackupSettingsWindowController::completedBackup(ORBBackupState2WindowController& run) {
  if (!backupSettings_) return;
  const std::string id = run.getClientAutobackupId();
  for (int i = 0; i < backupSettings_->getBackupFolderDataCount(); ++i) {
    BackupFolderData* folder = backupSettings_->getBackupFolderData(i);
    // The finished run is matched to a folder by its client id. An empty id matches none, and only
    // the first match is cleared.
    if (id.empty() || folder->getClientAutobackupId() != id) continue;
    folder->setClientAutobackupId("");
    // Saved without the processing overlay, so it does not block the window's controls.
    saveSettingsQuietly();
    showRow(i, false);
    return;
  }
}

void ORBBackupSettingsWindowController::removeClicked(int index) {
  if (!backupSettings_ || isProcessing()) return;
  // Any run, not only this folder's: the automatic round walks the folders by position.
  if (backupRunning()) {
    host_.alerts().displayError(BackupRunGuard::kUserRunRefused);
    return;
  }
  // A byte snapshot of the settings, so a failed save can restore them exactly.
  const std::string before = backupSettings_->toBytes();
  int rc = backupSettings_->deleteBackupFolderData(index);
  if (rc != 0) {
    host_.alerts().displayError(rc);
    return;
  }
  // The rows are rebuilt because the indices shift: removing index 1 of 3 turns the old row 2 into
  // row 1.
  buildRows();
  tmrRefresh_Tick();
  saveSettings([this, before](int code) {
    if (code == 0) return;
    // Restoring the snapshot brings the removed folder back, and the rows are rebuilt to match.
    backupSettings_->loadFromBytes(before);
    buildRows();
    tmrRefresh_Tick();
    host_.alerts().displayError(code);
  });
}

void ORBBackupSettingsWindowController::saveSettings(std::function<void(int rc)> done) {
  showProcessing(QStringLiteral("処理中"));
  // This dereferences backupSettings_, so each caller checks it first.
  runWindowJob(WindowParts::saveBackupSettingsWork(*backupSettings_),
               [this, done = std::move(done)](int rc) {
                 hideProcessing();
                 done(rc);
               });
}

void ORBBackupSettingsWindowController::saveSettingsQuietly() {
  // A failure here is only reported; nothing is rolled back.
  runWindowJob(WindowParts::saveBackupSettingsWork(*backupSettings_), [this](int rc) {
    if (rc != 0) host_.alerts().displayError(rc);
  });
}

// ---- Destination ----

void ORBBackupSettingsWindowController::asyncLoadToFolder() {
  // A load still going belongs to an earlier display.
  if (m_bLoadToFolderCancellationPending) m_bLoadToFolderCancellationPending->store(true);
  // A fresh flag for each load; the previous flag has just been set, so that load's answer drops.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  m_bLoadToFolderCancellationPending = cancel;
  m_bLoadToFolderIsBusy = true;
  m_iLoadToFolderErrorCode = 0;
  // Stays false until a load succeeds.
  toFolderLoaded_ = false;
  const std::string folderId = backupSettings_ ? backupSettings_->getToFolderId() : std::string();
  ui_->lblToFolder->setProperty(
      kFullText, folderId.empty() ? QStringLiteral("未設定") : QStringLiteral("読み込み中…"));
  elide(ui_->lblToFolder);
  QPointer<ORBBackupSettingsWindowController> self(this);
  host_.checkLoginAsync([self, cancel, folderId](bool valid) {
    // A closed window or a superseded load ignores the login answer.
    if (!self || self->isClosing() || cancel->load()) return;
    if (!valid) {
      self->m_bLoadToFolderIsBusy = false;
      self->closeSelf(kBackToLogin, false);
      return;
    }
    if (folderId.empty()) {
      // With no destination, the load finishes at once with the unset text, without a service
      // call.
      self->bwLoadToFolder_RunWorkerCompleted(0, "未設定");
      return;
    }
    const std::string sessionId =
        self->loginData_ ? self->loginData_->getSessionId().value_or(std::string()) : std::string();
    AccountService& service = self->host_.service();
    auto rc = std::make_shared<int>(0);
    auto path = std::make_shared<std::string>();
    self->host_.runJob(
        [&service, cancel, folderId, sessionId, rc, path] {
          if (cancel->load()) return;
          FileData folder;
          *rc = service.getFileDetail(folder, sessionId, folderId);
          if (*rc == 0) {
            *path = folder.getFilePath().empty() ? folder.getFileName() : folder.getFilePath();
          }
        },
        [self, cancel, rc, path] {
          // The completion is checked again, because the window may have closed or started a newer
          // load while the worker ran.
          if (!self || self->isClosing() || cancel->load()) return;
          self->bwLoadToFolder_RunWorkerCompleted(*rc, *path);
        });
  });
}

void ORBBackupSettingsWindowController::bwLoadToFolder_RunWorkerCompleted(int rc,
                                                                          const std::string& path) {
  m_bLoadToFolderIsBusy = false;
  m_iLoadToFolderErrorCode = rc;
  // On failure the label shows the failure text with no tooltip, and the error is shown as well.
  const QString shown = rc == 0 ? WindowParts::qs(path) : QStringLiteral("取得できませんでした");
  ui_->lblToFolder->setProperty(kFullText, shown);
  ui_->lblToFolder->setToolTip(rc == 0 ? shown : QString());
  elide(ui_->lblToFolder);
  toFolderLoaded_ = rc == 0;
  if (rc != 0) host_.alerts().displayError(rc);
}
