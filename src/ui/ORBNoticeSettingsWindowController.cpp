/*
 * Builds the notice settings window on its first show and keeps the usage switch in step with
 * NoticeSettings. Each click flips the flag, shows the new value and saves the settings in a job.
 * If the save fails, the flag and the switch return to the previous value and the error is shown.
 * Building waits for the first show, so the switch starts from the settings present then.
 */
#include "ui/ORBNoticeSettingsWindowController.h"
#include "ui/WindowParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/NoticeSettings.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"
#include "ui/SaveSettingsJob.h"

namespace {
constexpr int kBackToTop = 6;
}  // namespace

ORBNoticeSettingsWindowController::ORBNoticeSettingsWindowController(AppHost& host, QWidget* parent)
    : ORBWindowController(host, parent) {
  setObjectName(QStringLiteral("ORBNoticeSettingsWindow"));
  setWindowTitle(QStringLiteral("お知らせ設定"));
  resize(420, 180);
}

void ORBNoticeSettingsWindowController::build() {
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("お知らせ設定"), this);
  WindowParts::styleTitle(title, 1.2);
  layout->addWidget(title);

  auto* row = new QHBoxLayout;
  auto* label = new QLabel(QStringLiteral("毎月の利用状況のご案内を表示する"), this);
  label->setWordWrap(true);
  btnUsage_ = new QPushButton(this);
  btnUsage_->setObjectName(QStringLiteral("btnUsage"));
  btnUsage_->setCheckable(true);
  // The button reads only ON or OFF, so it takes the label's text as its accessible name.
  btnUsage_->setAccessibleName(label->text());
  btnUsage_->setMinimumWidth(72);
  label->setBuddy(btnUsage_);
  row->addWidget(label, 1);
  row->addWidget(btnUsage_);
  layout->addLayout(row);
  layout->addStretch(1);

  auto* buttons = new QHBoxLayout;
  auto* btnTop = new QPushButton(QStringLiteral("トップ"), this);
  btnTop->setObjectName(QStringLiteral("btnTop"));
  buttons->addWidget(btnTop);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  // The switch starts from the stored flag; without settings it shows OFF.
  showFlag(noticeSettings_ && noticeSettings_->getUsageFlg());
  // The click has already flipped the button; toggle() decides what it shows.
  connect(btnUsage_, &QPushButton::clicked, this, [this] { toggle(); });
  connect(btnTop, &QPushButton::clicked, this, [this] { closeSelf(kBackToTop, false); });
}

void ORBNoticeSettingsWindowController::showSelf() {
  if (!built_) {
    built_ = true;
    build();
  }
  ORBWindowController::showSelf();
  btnUsage_->setFocus();
}

void ORBNoticeSettingsWindowController::showFlag(bool on) {
  btnUsage_->setChecked(on);
  btnUsage_->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

void ORBNoticeSettingsWindowController::toggle() {
  // Without settings, or while a save is still running, the click is undone by showing the stored
  // flag again.
  if (!noticeSettings_ || isProcessing()) {
    showFlag(noticeSettings_ && noticeSettings_->getUsageFlg());
    return;
  }
  // previous is kept so a failed save can restore both the setting and the switch.
  const bool previous = noticeSettings_->getUsageFlg();
  noticeSettings_->setUsageFlg(!previous);
  showFlag(!previous);
  showProcessing(QStringLiteral("処理中"));
  saveSettingsJob(host_, this, *noticeSettings_, [this, previous](int rc) {
    hideProcessing();
    if (rc != 0) {
      noticeSettings_->setUsageFlg(previous);
      showFlag(previous);
      host_.alerts().displayError(rc);
    }
    // Focus returns to the switch once the job is finished.
    btnUsage_->setFocus();
  });
}
