// The notice poll and drop-to-upload as the controller owns them: made once, bound to the
// account's records at each login, and the drop window and tooltip that go with them.
#include "app/ORBAppDelegate.h"
#include "app/StatusPresence.h"
#include "runs/AccountState.h"
#include "settings/WidgetSettings.h"
#include "ui/NoticeFlow.h"
#include "ui/ORBDropWindowController.h"
#include "ui/UploadFlow.h"

// Called once. bindFlows later rebinds these same objects at each login, so this must run first.
// The upload flow's request opens form 7, which kindOf maps to the upload input window. Each
// change of its uploading state redraws the tooltip.
void ORBAppDelegate::makeFlows() {
  notices_ = std::make_unique<NoticeFlow>(*this);
  uploads_ = std::make_unique<UploadFlow>(*this, [this] { openForm(7); });
  uploads_->setUploadingChanged([this](bool) { showWhatRuns(); });
}

void ORBAppDelegate::bindFlows() {
  AccountState* a = account_.get();
  // Without an account, the notice flow is bound to null records. The window callback reads
  // account_ when it runs, not now, so it hands over whatever account is current then.
  notices_->bind(&m_cLoginData, a ? a->noticeList() : nullptr, a ? a->noticeSettings() : nullptr,
                 [this](ORBWindowController& w) {
                   w.setLoginData(&m_cLoginData);
                   w.setConnectSettings(env_.services.connect);
                   w.setClientData(env_.services.client);
                   if (!account_) return;
                   w.setBackupSettings(account_->backupSettings());
                   w.setWidgetSettings(account_->widgetSettings());
                   w.setNoticeSettings(account_->noticeSettings());
                   w.setBackupHistoryList(account_->backupHistory());
                   w.setRestoreHistoryList(account_->restoreHistory());
                 });
  uploads_->bind(&m_cLoginData, a ? a->widgetSettings() : nullptr);
  // Rebuilt or hidden here, so the drop window follows the newly bound account's widget settings.
  showDropWindow();
}

void ORBAppDelegate::showDropWindow() {
  WidgetSettings* widget = account_ ? account_->widgetSettings() : nullptr;
  // Hidden rather than destroyed when there are no widget settings or the widget flag is off; a
  // later login builds it again.
  if (!widget || !widget->getWidgetFlg()) {
    if (dropWindow_) dropWindow_->hide();
    return;
  }
  // Made again for each account: it keeps that account's settings.
  delete dropWindow_.data();
  dropWindow_ = new ORBDropWindowController(*this, widget);
  // Files dropped on the window go to the upload flow as if they had been opened with the program.
  dropWindow_->setDropped(
      [this](const std::vector<std::string>& paths) { uploads_->application_openFiles(paths); });
  dropWindow_->applySettings();
  dropWindow_->show();
}

// True when either the delegate's own atomic flag or the upload flow reports an upload.
bool ORBAppDelegate::isUploading() { return m_bUploadFlg.load() || uploads_->isUploading(); }

void ORBAppDelegate::showWhatRuns() {
  QStringList running;
  if (isBackuping()) running << QStringLiteral("バックアップ中");
  if (isRestoring()) running << QStringLiteral("復元中");
  if (isUploading()) running << QStringLiteral("アップロード中");
  // Example: a backup and an upload running give the title, " - ", then their two labels joined by
  // "、". Nothing running gives the title alone.
  const QString text = running.isEmpty()
                           ? QStringLiteral("tessara")
                           : QStringLiteral("tessara - ") + running.join(QStringLiteral("、"));
  if (presence_) presence_->setToolTip(text);
}
