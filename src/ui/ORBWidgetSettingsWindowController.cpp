/*
 * Builds and runs the upload settings window. The first showSelf reads the saved upload mode and
 * destination folder id from the widget settings, lays out the controls, then fetches the
 * destination's path on a worker; with no saved id it fetches the user's own folder. Picking a
 * folder opens a chooser child, and its choice, delivered through childClosed, replaces the id and
 * path held here. Nothing reaches the widget settings until closeEvent, which writes the radio
 * choice and folder id once and hands them to a save job that reports failures through the host's
 * alerts.
 */
#include "ui/ORBWidgetSettingsWindowController.h"
#include "ui/WindowParts.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

#include "records/FileData.h"
#include "records/LoginData.h"
#include "serviceclient/AccountService.h"
#include "settings/WidgetSettings.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"
#include "ui/ORBWidgetSettings2WindowController.h"
#include "ui/SaveSettingsJob.h"

namespace {
// Form id passed up when "トップ" is pressed; the window closes without asking its opener to close
// too.
constexpr int kBackToTop = 6;
}  // namespace

ORBWidgetSettingsWindowController::ORBWidgetSettingsWindowController(AppHost& host, QWidget* parent)
    : ORBWindowController(host, parent) {
  setObjectName(QStringLiteral("ORBWidgetSettingsWindow"));
  setWindowTitle(QStringLiteral("アップロード設定"));
  resize(480, 260);
}

void ORBWidgetSettingsWindowController::build() {
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("アップロード設定"), this);
  WindowParts::styleTitle(title, 1.2);
  layout->addWidget(title);

  auto* box = new QGroupBox(QStringLiteral("ファイルをドロップしたとき"), this);
  auto* boxLayout = new QVBoxLayout(box);
  rdoUploadSettingEvery_ = new QRadioButton(QStringLiteral("毎回アップロード画面を表示する"), box);
  rdoUploadSettingEvery_->setObjectName(QStringLiteral("rdoUploadSettingEvery"));
  rdoUploadSettingFollow_ =
      new QRadioButton(QStringLiteral("画面を表示せず、この設定ですぐにアップロードする"), box);
  rdoUploadSettingFollow_->setObjectName(QStringLiteral("rdoUploadSettingFollow"));
  auto* group = new QButtonGroup(this);
  group->addButton(rdoUploadSettingEvery_);
  group->addButton(rdoUploadSettingFollow_);
  // A saved mode of '2' checks the second button. Any other value, or no widget settings at all,
  // checks the first, so one of the two is checked from the start.
  const bool follow = widgetSettings_ && widgetSettings_->getUploadSetting() == '2';
  (follow ? rdoUploadSettingFollow_ : rdoUploadSettingEvery_)->setChecked(true);
  boxLayout->addWidget(rdoUploadSettingEvery_);
  boxLayout->addWidget(rdoUploadSettingFollow_);
  layout->addWidget(box);

  auto* dest = new QHBoxLayout;
  dest->addWidget(new QLabel(QStringLiteral("アップロード先"), this));
  lblToFolderPath_ = new QLabel(this);
  lblToFolderPath_->setObjectName(QStringLiteral("lblToFolderPath"));
  lblToFolderPath_->setWordWrap(true);
  dest->addWidget(lblToFolderPath_, 1);
  btnFolderSelect_ = new QPushButton(QStringLiteral("フォルダ選択"), this);
  btnFolderSelect_->setObjectName(QStringLiteral("btnFolderSelect"));
  dest->addWidget(btnFolderSelect_);
  layout->addLayout(dest);
  layout->addStretch(1);

  auto* buttons = new QHBoxLayout;
  auto* btnTop = new QPushButton(QStringLiteral("トップ"), this);
  btnTop->setObjectName(QStringLiteral("btnTop"));
  buttons->addWidget(btnTop);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  connect(btnTop, &QPushButton::clicked, this, [this] { closeSelf(kBackToTop, false); });
  // openChild gives the chooser this window's records and position and hides this window until the
  // chooser closes; childClosed then reads the choice.
  connect(btnFolderSelect_, &QPushButton::clicked, this,
          [this] { openChild(new ORBWidgetSettings2WindowController(host_)); });
}

void ORBWidgetSettingsWindowController::showSelf() {
  // Building waits for the first show because the opener hands over the records after
  // construction; later shows only bring the window up.
  if (!built_) {
    built_ = true;
    // A working copy, so the chooser can change the destination without touching the settings
    // before closing.
    toFolderId_ = widgetSettings_ ? widgetSettings_->getToFolderId() : "";
    build();
    loadDestination();
  }
  ORBWindowController::showSelf();
}

void ORBWidgetSettingsWindowController::loadDestination() {
  showProcessing(QStringLiteral("処理中"));
  auto folder = std::make_shared<FileData>();
  // The folder and result code live in shared pointers so the worker and the main-thread callback
  // both reach them after this function returns.
  auto rc = std::make_shared<int>(0);
  AccountService& service = host_.service();
  // Falls back to an empty session when there is no login data or no session id; the call still
  // runs with it.
  const std::string session = loginData_ ? loginData_->getSessionId().value_or("") : "";
  QPointer<ORBWidgetSettingsWindowController> self(this);
  // Example: with no saved destination the id is empty, getMyfolder fills the folder, and the
  // label shows the path of the user's own folder.
  host_.runJob(
      [folder, rc, &service, session, id = toFolderId_] {
        *rc = id.empty() ? service.getMyfolder(*folder, session)
                         : service.getFileDetail(*folder, session, id);
      },
      [self, folder, rc] {
        // The window may have closed and been deleted while the call ran; the QPointer is null
        // then.
        if (!self) return;
        self->hideProcessing();
        // On failure the error is shown, but the label still takes whatever path the folder holds.
        if (*rc != 0) self->host_.alerts().displayError(*rc);
        self->lblToFolderPath_->setText(QString::fromStdString(folder->getFilePath()));
        self->rdoUploadSettingEvery_->setFocus();
      });
}

void ORBWidgetSettingsWindowController::childClosed(ORBWindowController& child) {
  // Only the folder chooser counts, and only when it reports a configured choice; other children
  // and unconfigured choosers leave the id and label as they were.
  auto* chooser = dynamic_cast<ORBWidgetSettings2WindowController*>(&child);
  if (!chooser || !chooser->isConfigured()) return;
  toFolderId_ = chooser->getFolderId();
  lblToFolderPath_->setText(QString::fromStdString(chooser->getFolderPath()));
  btnFolderSelect_->setFocus();
}

void ORBWidgetSettingsWindowController::closeEvent(QCloseEvent* event) {
  // saved_ keeps a second close event from writing and saving again; built_ keeps a window that
  // was never shown, whose radio buttons do not exist, from saving.
  if (!saved_ && widgetSettings_ && built_) {
    saved_ = true;
    widgetSettings_->setUploadSetting(rdoUploadSettingFollow_->isChecked() ? '2' : '1');
    widgetSettings_->setToFolderId(toFolderId_);
    // The window goes now; the shell's alerts outlive it.
    AppHost& host = host_;
    // The job hangs off the application object, not this window, so the save and its callback
    // survive this window's deletion after the closing report.
    saveSettingsJob(host_, QCoreApplication::instance(), *widgetSettings_, [&host](int rc) {
      if (rc != 0) host.alerts().displayError(rc);
    });
  }
  // The base class sends the closing report and schedules deletion, so every read of this window's
  // state comes before it.
  ORBWindowController::closeEvent(event);
}
