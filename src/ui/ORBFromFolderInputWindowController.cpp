/*
 * Runs setup step 2. The folder chooser reports a path, and the backup-folder rules accept it, ask
 * a question first or refuse it. An accepted path is shown normalised in lblFromFolder, which
 * enables Next. Next adds the folder to the backup settings unless that path is already there,
 * saves them in a window job, and then goOn either opens the timing step or closes. When setup is
 * already complete the window edits this one item: Next reads 保存, Back reads キャンセル, and both close
 * with form id 1 and close-parent set.
 */
#include "ui/ORBFromFolderInputWindowController.h"

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "platform/Clock.h"
#include "records/BackupFolderData.h"
#include "settings/BackupPossible.h"
#include "settings/BackupSettings.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"
#include "ui/FolderChooser.h"
#include "ui/ORBBackupTimingInputWindowController.h"
#include "ui/WindowParts.h"
#include "ui_ORBFromFolderInputWindow.h"

using WindowParts::qs;
using WindowParts::str;

ORBFromFolderInputWindowController::ORBFromFolderInputWindowController(AppHost& host,
                                                                       QWidget* parent)
    : ORBExWindowController(host, parent), ui_(std::make_unique<Ui::ORBFromFolderInputWindow>()) {
  ui_->setupUi(this);
  WindowParts::styleTitle(ui_->lblTitle);
  connect(ui_->btnSelectFolder, &QPushButton::clicked, this, [this] { selectFolder(); });
  connect(ui_->btnNext, &QPushButton::clicked, this, [this] { next(); });
  connect(ui_->btnBack, &QPushButton::clicked, this, [this] { back(); });
  updateNextEnabled();
}

ORBFromFolderInputWindowController::~ORBFromFolderInputWindowController() = default;

bool ORBFromFolderInputWindowController::setupCompleted() const {
  return backupSettings_ && backupSettings_->checkInitializeCompleted();
}

void ORBFromFolderInputWindowController::showSelf() {
  if (setupCompleted()) {  // changing one item of a finished setup
    ui_->lblStep->hide();
    ui_->btnNext->setText(QStringLiteral("保存"));
    ui_->btnBack->setText(QStringLiteral("キャンセル"));
  }
  ORBWindowController::showSelf();
  ui_->btnSelectFolder->setFocus();
}

void ORBFromFolderInputWindowController::selectFolder() {
  // The chooser answers later; the QPointer drops the answer if the window has been destroyed in
  // the meantime.
  QPointer<ORBFromFolderInputWindowController> self(this);
  host_.folderChooser().chooseFolder(this, [self](const std::string& path) {
    if (self) self->folderChosen(path);
  });
}

void ORBFromFolderInputWindowController::folderChosen(const std::string& path) {
  // rc 0 accepts the path, question codes ask first, and any other code is mapped to the refusal
  // that is shown.
  const int rc = BackupPossible::checkBackupPossible(path, backupSettings_);
  if (rc == 0) {
    accept(path);
    return;
  }
  if (BackupPossible::isQuestion(rc)) {
    QPointer<ORBFromFolderInputWindowController> self(this);
    host_.alerts().displayWarningConfirm(WindowParts::messageOf(rc), [self, path](bool yes) {
      if (self && yes) self->accept(path);
    });
    return;
  }
  // Only some refusals are also written to the error log; every refusal is displayed.
  const int shown = BackupPossible::backupFolderRefusal(rc);
  if (BackupPossible::isRefusalLogged(shown))
    Log::writeErrorLog(__FILE__, "folderChosen", __LINE__, Error::getErrorMessage(shown));
  host_.alerts().displayError(shown);
}

void ORBFromFolderInputWindowController::accept(const std::string& path) {
  // The path as the rules saw it: "/a/b/" and "/a/b" are one folder.
  ui_->lblFromFolder->setText(qs(BackupPossible::normalise(path)));
  updateNextEnabled();
}

void ORBFromFolderInputWindowController::updateNextEnabled() {
  // Next is enabled only once a path has been accepted, since the label starts empty.
  ui_->btnNext->setEnabled(!ui_->lblFromFolder->text().isEmpty());
}

void ORBFromFolderInputWindowController::next() {
  const std::string path = str(ui_->lblFromFolder->text());
  if (path.empty() || !backupSettings_) return;
  // A path already in the settings is not added a second time; the window simply moves on.
  for (std::int32_t i = 0; i < backupSettings_->getBackupFolderDataCount(); ++i) {
    if (backupSettings_->getBackupFolderData(i)->getFolderPath() == path) {
      goOn();
      return;
    }
  }
  BackupFolderData folder;
  folder.setFolderPath(path);
  // The add date is the clock's current time, formatted by dateTime14.
  folder.setAddDate(WindowParts::dateTime14(host_.clock().now()));
  const int rc = backupSettings_->addBackupFolderData(folder);
  // A failed add is shown, and setup still moves on without saving.
  if (rc != 0) {
    host_.alerts().displayError(rc);
    goOn();
    return;
  }
  showProcessing(QStringLiteral("処理中"));
  // The settings are written in a window job; the processing overlay stays up until the result
  // arrives.
  runWindowJob(WindowParts::saveBackupSettingsWork(*backupSettings_), [this](int saved) {
    hideProcessing();
    // The error is shown and the setup goes on all the same.
    host_.alerts().displayError(saved);
    goOn();
  });
}

void ORBFromFolderInputWindowController::goOn() {
  if (setupCompleted()) {
    // With setup complete the window closes with form id 1 and close-parent set instead of opening
    // step 3.
    closeSelf(1, true);
    return;
  }
  openChild(new ORBBackupTimingInputWindowController(host_));
}

void ORBFromFolderInputWindowController::back() {
  if (setupCompleted()) {
    closeSelf(1, true);
    return;
  }
  // During the first setup, Back closes with form id 0 and close-parent not set.
  closeSelf(0, false);
}
