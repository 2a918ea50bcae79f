/*
 * Runs the destination-folder step of the setup. The name field is filled from the folder already
 * set, or else from the computer's name. Next creates a folder of that name on the service, stores
 * its id in the backup settings and saves them before moving on. Each service call goes through
 * runWindowJob: a worker part that touches only copied values and shared_ptr results, and a
 * main-thread part that updates the window. Whether setup is completed decides how Next and Skip
 * end.
 */
#include "ui/ORBToFolderInputWindowController.h"

#include <memory>

#include "foundation/Error.h"
#include "foundation/ErrorInfo.h"
#include "foundation/Log.h"
#include "foundation/ToFolderName.h"
#include "platform/Clock.h"
#include "platform/HostName.h"
#include "records/FileData.h"
#include "records/LoginData.h"
#include "schedule/BackupSetup.h"
#include "serviceclient/AccountService.h"
#include "settings/BackupSettings.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"
#include "ui/ORBFromFolderInputWindowController.h"
#include "ui/WindowParts.h"
#include "ui_ORBToFolderInputWindow.h"

using WindowParts::qs;
using WindowParts::str;

namespace {
// Error shown when Next is pressed while the configured backup is running.
constexpr int kSettingsLockedDuringBackup = 8005;
}

ORBToFolderInputWindowController::ORBToFolderInputWindowController(AppHost& host, QWidget* parent)
    : ORBExWindowController(host, parent), ui_(std::make_unique<Ui::ORBToFolderInputWindow>()) {
  ui_->setupUi(this);
  WindowParts::styleTitle(ui_->lblTitle);
  connect(ui_->txtFolderName, &QLineEdit::textChanged, this, [this] { updateNextEnabled(); });
  connect(ui_->txtFolderName, &QLineEdit::returnPressed, this, [this] {
    // Enter goes through the same enabled test as the button, so a name of blanks is not submitted
    // from the keyboard either.
    if (ui_->btnNext->isEnabled()) next();
  });
  connect(ui_->btnNext, &QPushButton::clicked, this, [this] { next(); });
  connect(ui_->btnSkip, &QPushButton::clicked, this, [this] { skip(); });
  updateNextEnabled();
}

ORBToFolderInputWindowController::~ORBToFolderInputWindowController() = default;

bool ORBToFolderInputWindowController::setupCompleted() const {
  return backupSettings_ && backupSettings_->checkInitializeCompleted();
}

void ORBToFolderInputWindowController::showSelf() {
  ORBWindowController::showSelf();
  // Only the first show sets up the buttons and loads the name; later shows leave the field as it
  // is.
  if (opened_) return;
  opened_ = true;
  ui_->btnSkip->setVisible(!setupCompleted());
  if (setupCompleted()) {  // changing one item of a finished setup
    ui_->lblStep->hide();
    ui_->btnNext->setText(QStringLiteral("保存"));
  }
  loadFolderName();
}

void ORBToFolderInputWindowController::loadFolderName() {
  const std::string folderId = backupSettings_ ? backupSettings_->getToFolderId() : std::string();
  // With no login data or no session, the session id is empty and is passed to the service as it
  // is.
  const std::string sessionId =
      loginData_ ? loginData_->getSessionId().value_or(std::string()) : std::string();
  auto folderName = std::make_shared<std::string>();
  auto computerName = std::make_shared<std::string>();
  AccountService& service = host_.service();
  showProcessing(QStringLiteral("処理中"));
  runWindowJob(
      [&service, folderId, sessionId, folderName, computerName] {
        if (!folderId.empty()) {
          FileData folder;
          // A folder that cannot be read leaves the field to the computer's name.
          if (service.getFileDetail(folder, sessionId, folderId) == 0)
            *folderName = folder.getFileName();
        }
        // The computer's name is read only when no folder name was found: no folder id is set, the
        // lookup failed, or the folder's name is empty.
        if (folderName->empty()) *computerName = HostName::computerName();
        return 0;
      },
      [this, folderName, computerName](int) {
        hideProcessing();
        // Text typed while the lookup ran is kept; the fetched name fills only an empty field.
        if (ui_->txtFolderName->text().isEmpty())
          ui_->txtFolderName->setText(qs(folderName->empty() ? *computerName : *folderName));
        ui_->txtFolderName->setFocus();
        ui_->txtFolderName->selectAll();
      });
}

void ORBToFolderInputWindowController::updateNextEnabled() {
  ui_->btnNext->setEnabled(!ToFolderName::isBlank(str(ui_->txtFolderName->text())));
}

void ORBToFolderInputWindowController::next() {
  if (isConfiguredBackupRunning()) {
    host_.alerts().displayError(kSettingsLockedDuringBackup);
    return;
  }
  const std::string name = str(ui_->txtFolderName->text());
  const int rc = ToFolderName::check(name);
  if (rc == 8001) return;  // blanks only: Next is disabled anyway
  // Any other non-zero result of check is shown as an error and nothing is created.
  if (rc != 0) {
    host_.alerts().displayError(rc);
    return;
  }
  showProcessing(QStringLiteral("処理中"));
  QPointer<ORBToFolderInputWindowController> self(this);
  // The login is checked before anything is created. An invalid login hides the busy indicator and
  // closes with form id 5 and close-parent set. The QPointer covers a window destroyed before the
  // answer arrives.
  host_.checkLoginAsync([self, name](bool valid) {
    if (!self) return;
    if (!valid) {
      self->hideProcessing();
      self->closeSelf(5, true);
      return;
    }
    self->asyncCreate(name);
  });
}

void ORBToFolderInputWindowController::asyncCreate(const std::string& name) {
  const std::string sessionId =
      loginData_ ? loginData_->getSessionId().value_or(std::string()) : std::string();
  const std::string loginId =
      loginData_ ? loginData_->getLoginId().value_or(std::string()) : std::string();
  auto folderId = std::make_shared<std::string>();
  AccountService& service = host_.service();
  runWindowJob(
      [&service, sessionId, loginId, name, folderId] {
        ErrorInfo errorInfo;
        const int rc = service.createToFolder(*folderId, sessionId, name, errorInfo);
        if (rc != 0) {
          const std::string status = std::to_string(errorInfo.getServerStatusCode());
          const std::string error = std::to_string(errorInfo.getServerErrorCode());
          // A server status code of 0 means no answer came from the server, so the log gets empty
          // status and error fields instead of zeros.
          const bool answered = errorInfo.getServerStatusCode() != 0;
          Log2::writeLog(Log::kError, __FILE__, "bwCreate_DoWork", __LINE__,
                         Error::getErrorMessage(rc), loginId.c_str(), "folderName", name.c_str(),
                         "statusCode", answered ? status.c_str() : "", "errorCode",
                         answered ? error.c_str() : "", nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        }
        return rc;
      },
      [this, folderId](int rc) {
        // The id is stored and the settings are saved in a second job; the busy indicator stays up
        // until that save ends.
        if (rc != 0 || !backupSettings_) {
          hideProcessing();
          host_.alerts().displayError(rc);
          return;
        }
        backupSettings_->setToFolderId(*folderId);
        runWindowJob(WindowParts::saveBackupSettingsWork(*backupSettings_), [this](int saved) {
          hideProcessing();
          if (saved != 0) {
            host_.alerts().displayError(saved);
            return;
          }
          afterCreated();
        });
      });
}

void ORBToFolderInputWindowController::afterCreated() {
  // With setup completed, a successful save ends the step here; during the first setup the next
  // step opens as a child.
  if (setupCompleted()) {
    closeSelf(1, true);
    return;
  }
  openChild(new ORBFromFolderInputWindowController(host_));
}

void ORBToFolderInputWindowController::skip() {
  // With setup completed there is nothing to skip (showSelf hides the button then), and without
  // settings nothing can be applied; either way the window closes with form id 6.
  if (setupCompleted() || !backupSettings_) {
    closeSelf(6, true);
    return;
  }
  // applySkip changes the settings using the clock's current time; if it fails, nothing is saved
  // and the window stays open.
  int rc = BackupSetup::applySkip(*backupSettings_, host_.clock().now());
  if (rc != 0) {
    host_.alerts().displayError(rc);
    return;
  }
  showProcessing(QStringLiteral("処理中"));
  runWindowJob(WindowParts::saveBackupSettingsWork(*backupSettings_), [this](int saved) {
    hideProcessing();
    if (saved != 0) {
      host_.alerts().displayError(saved);
      return;
    }
    closeSelf(6, true);
  });
}
