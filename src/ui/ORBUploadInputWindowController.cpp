/*
 * Builds the upload form on its first show, then loads the destination folder's path from the
 * service. The folder is the one whose id is in the widget settings, or the user's own folder when
 * none is set. The tag field can be filled by the tag chooser child, and the destination changed
 * by the folder chooser child. childClosed tells the two apart, and saves a new folder id before
 * reloading the path. Upload checks the tags, saves the don't-show-again choice and closes with
 * uploadExec_ set; Cancel clears it.
 */
#include "ui/ORBUploadInputWindowController.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "records/FileData.h"
#include "records/LoginData.h"
#include "records/TagText.h"
#include "serviceclient/AccountService.h"
#include "settings/WidgetSettings.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"
#include "ui/ORBUploadInput2WindowController.h"
#include "ui/ORBUploadInput3WindowController.h"
#include "ui/SaveSettingsJob.h"

namespace {
// Service result that closes this window as logged out instead of showing an error.
constexpr int kSessionExpired = 9997;
constexpr int kLoggedOut = 5;
}  // namespace

ORBUploadInputWindowController::ORBUploadInputWindowController(AppHost& host, QWidget* parent)
    : ORBWindowController(host, parent) {
  setObjectName(QStringLiteral("ORBUploadInputWindow"));
  setWindowTitle(QStringLiteral("アップロード"));
  resize(480, 220);
}

std::string ORBUploadInputWindowController::getTag() const {
  // Before build() the field does not exist and the stored tag_ is used; after it, the field's
  // text is the tag.
  return txtTag_ ? txtTag_->text().toStdString() : tag_;
}

void ORBUploadInputWindowController::build() {
  auto* grid = new QGridLayout(this);
  auto* lblTo = new QLabel(QStringLiteral("アップロード先"), this);
  lblToFolderPath_ = new QLabel(this);
  lblToFolderPath_->setObjectName(QStringLiteral("lblToFolderPath"));
  lblToFolderPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblToFolderPath_->setWordWrap(true);
  btnFolderSelect_ = new QPushButton(QStringLiteral("フォルダ選択"), this);
  btnFolderSelect_->setObjectName(QStringLiteral("btnFolderSelect"));
  grid->addWidget(lblTo, 0, 0);
  grid->addWidget(lblToFolderPath_, 0, 1);
  grid->addWidget(btnFolderSelect_, 0, 2);

  auto* lblTag = new QLabel(QStringLiteral("タグ(&T)"), this);
  // The field starts with whatever tag_ held when the form was built.
  txtTag_ = new QLineEdit(QString::fromStdString(tag_), this);
  txtTag_->setObjectName(QStringLiteral("txtTag"));
  txtTag_->setPlaceholderText(QStringLiteral("タグをカンマ(,)で区切って入力"));
  lblTag->setBuddy(txtTag_);
  btnTagSelect_ = new QPushButton(QStringLiteral("タグ選択"), this);
  btnTagSelect_->setObjectName(QStringLiteral("btnTagSelect"));
  grid->addWidget(lblTag, 1, 0);
  grid->addWidget(txtTag_, 1, 1);
  grid->addWidget(btnTagSelect_, 1, 2);

  chkNoDialog_ = new QCheckBox(QStringLiteral("次回からこの画面を表示しない"), this);
  chkNoDialog_->setObjectName(QStringLiteral("chkNoDialog"));
  // Upload setting '2' ticks the box; upload() writes '2' when ticked and '1' otherwise.
  chkNoDialog_->setChecked(widgetSettings_ && widgetSettings_->getUploadSetting() == '2');
  grid->addWidget(chkNoDialog_, 2, 0, 1, 3);

  auto* buttons = new QHBoxLayout;
  btnCancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
  btnCancel_->setObjectName(QStringLiteral("btnCancel"));
  btnUpload_ = new QPushButton(QStringLiteral("アップロード"), this);
  btnUpload_->setObjectName(QStringLiteral("btnUpload"));
  btnUpload_->setDefault(true);
  // Upload stays disabled until loadDestination finds a non-empty path.
  btnUpload_->setEnabled(false);
  buttons->addStretch(1);
  buttons->addWidget(btnCancel_);
  buttons->addWidget(btnUpload_);
  grid->addLayout(buttons, 3, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(2, 1);

  connect(btnCancel_, &QPushButton::clicked, this, [this] {
    uploadExec_ = false;
    closeSelf(0, false);
  });
  connect(btnUpload_, &QPushButton::clicked, this, [this] { upload(); });
  connect(btnFolderSelect_, &QPushButton::clicked, this,
          [this] { openChild(new ORBUploadInput3WindowController(host_)); });
  connect(btnTagSelect_, &QPushButton::clicked, this, [this] {
    auto* chooser = new ORBUploadInput2WindowController(host_);
    chooser->setTag(getTag());
    openChild(chooser);
  });
  setTabOrder(btnFolderSelect_, txtTag_);
  setTabOrder(txtTag_, btnTagSelect_);
  setTabOrder(btnTagSelect_, chkNoDialog_);
  setTabOrder(chkNoDialog_, btnCancel_);
  setTabOrder(btnCancel_, btnUpload_);
}

void ORBUploadInputWindowController::showSelf() {
  if (!built_) {
    built_ = true;
    build();
    // Build and the first load run once; later shows only show the window and focus the tag field.
    loadDestination();
  }
  ORBWindowController::showSelf();
  if (txtTag_) txtTag_->setFocus();
}

void ORBUploadInputWindowController::loadDestination() {
  lblToFolderPath_->clear();
  // Cleared and disabled first, so the old path cannot be uploaded to while the reload runs.
  btnUpload_->setEnabled(false);
  showProcessing(QStringLiteral("処理中"));
  auto folder = std::make_shared<FileData>();
  auto rc = std::make_shared<int>(0);
  AccountService& service = host_.service();
  const std::string session = loginData_ ? loginData_->getSessionId().value_or("") : "";
  const std::string toFolderId = widgetSettings_ ? widgetSettings_->getToFolderId() : "";
  QPointer<ORBUploadInputWindowController> self(this);
  host_.runJob(
      [folder, rc, &service, session, toFolderId] {
        *rc = toFolderId.empty() ? service.getMyfolder(*folder, session)
                                 : service.getFileDetail(*folder, session, toFolderId);
      },
      [self, folder, rc] {
        if (!self) return;
        self->hideProcessing();
        // An expired session closes the window with 5 instead of showing an error.
        if (*rc == kSessionExpired) {
          self->closeSelf(kLoggedOut, false);
          return;
        }
        if (*rc != 0) self->host_.alerts().displayError(*rc);
        const QString path = QString::fromStdString(folder->getFilePath());
        self->lblToFolderPath_->setText(path);
        // Upload becomes available only when the returned folder has a path.
        self->btnUpload_->setEnabled(!path.isEmpty());
      });
}

void ORBUploadInputWindowController::childClosed(ORBWindowController& child) {
  // The tag chooser is found with qobject_cast since it declares Q_OBJECT; the folder chooser
  // class declares no Q_OBJECT, so dynamic_cast is used for it.
  if (auto* tags = qobject_cast<ORBUploadInput2WindowController*>(&child)) {
    // The field is replaced only when the chooser closed through 追加; キャンセル leaves it as it was.
    if (tags->isAdded()) txtTag_->setText(QString::fromStdString(tags->getTag()));
    btnTagSelect_->setFocus();
    return;
  }
  auto* chooser = dynamic_cast<ORBUploadInput3WindowController*>(&child);
  // A chooser closed without a configured folder changes nothing.
  if (!chooser || !chooser->isConfigured() || !widgetSettings_) return;
  widgetSettings_->setToFolderId(chooser->getFolderId());
  lblToFolderPath_->setText(QString::fromStdString(chooser->getFolderPath()));
  // Saves the new folder id, then reloads the path from the service whether or not the save
  // succeeded.
  saveSettingsJob(host_, this, *widgetSettings_, [this](int rc) {
    if (rc != 0) host_.alerts().displayError(rc);
    loadDestination();
  });
}

void ORBUploadInputWindowController::upload() {
  // A second click while the settings are saving is ignored.
  if (isProcessing()) return;
  // A tag text that fails check is logged and shown, and nothing is saved.
  const int tagCheck = TagText::check(getTag());
  if (tagCheck != 0) {
    Log::writeErrorLog(__FILE__, "upload", __LINE__, Error::getErrorMessage(tagCheck));
    host_.alerts().displayError(tagCheck);
    return;
  }
  if (!widgetSettings_) return;
  // The choice is written into the settings before saving, so it persists even if the caller then
  // does nothing.
  widgetSettings_->setUploadSetting(chkNoDialog_->isChecked() ? '2' : '1');
  showProcessing(QStringLiteral("処理中"));
  saveSettingsJob(host_, this, *widgetSettings_, [this](int rc) {
    hideProcessing();
    if (rc != 0) {
      host_.alerts().displayError(rc);
      return;
    }
    // uploadExec_ is set only after the settings are saved, so a failed save leaves the window
    // open for another try.
    uploadExec_ = true;
    closeSelf(0, false);
  });
}
