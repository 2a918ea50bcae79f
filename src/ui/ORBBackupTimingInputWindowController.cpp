/*
 * Drives the timing step. The combo boxes carry their numbers as item data, so stored values are
 * matched with findData and read back with currentData. updateControls runs after every change: it
 * enables only the controls of the chosen kind, and enables the complete button only when the
 * timing read from the controls is complete. On the first show, fill picks the first-run or change
 * layout and seeds the controls. Complete writes the timing into the shared settings and saves it
 * as a window job before closing.
 */
#include "ui/ORBBackupTimingInputWindowController.h"

#include <QButtonGroup>

#include "platform/Clock.h"
#include "schedule/BackupSetup.h"
#include "settings/BackupSettings.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"
#include "ui/WindowParts.h"
#include "ui_ORBBackupTimingInputWindow.h"

namespace {
// Shown when a configured backup is running; the step then closes without writing anything.
constexpr int kSettingsLockedDuringBackup = 8005;
}

ORBBackupTimingInputWindowController::ORBBackupTimingInputWindowController(AppHost& host,
                                                                           QWidget* parent)
    : ORBExWindowController(host, parent), ui_(std::make_unique<Ui::ORBBackupTimingInputWindow>()) {
  ui_->setupUi(this);
  WindowParts::styleTitle(ui_->lblTitle);
  // Item data holds the value itself, so the index of a stored value is found with findData rather
  // than computed.
  for (int day = 1; day <= 31; ++day) ui_->cmbBackupTimingDay->addItem(QString::number(day), day);
  for (int hour = 0; hour <= 23; ++hour)
    ui_->cmbBackupTimingHour->addItem(QString::number(hour), hour);
  // Minutes are padded to two digits for display, e.g. 5 is shown as 05 while its item data stays
  // 5.
  for (int minute = 0; minute <= 59; ++minute)
    ui_->cmbBackupTimingMin->addItem(QStringLiteral("%1").arg(minute, 2, 10, QLatin1Char('0')),
                                     minute);
  // The group makes the two radio buttons exclusive, so connecting only the day button's toggled
  // signal catches every switch of kind.
  auto* group = new QButtonGroup(this);
  group->addButton(ui_->rdoBackupTimingFlgDay);
  group->addButton(ui_->rdoBackupTimingFlgWeek);
  ui_->rdoBackupTimingFlgDay->setChecked(true);
  connect(ui_->rdoBackupTimingFlgDay, &QRadioButton::toggled, this, [this] { updateControls(); });
  for (int i = 0; i < 7; ++i)
    connect(weekday(i), &QCheckBox::toggled, this, [this] { updateControls(); });
  for (QComboBox* combo :
       {ui_->cmbBackupTimingDay, ui_->cmbBackupTimingHour, ui_->cmbBackupTimingMin})
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { updateControls(); });
  connect(ui_->btnComplete, &QPushButton::clicked, this, [this] { complete(); });
  connect(ui_->btnBack, &QPushButton::clicked, this, [this] { back(); });
  // Runs once here so the enabled states match the default monthly choice before fill replaces the
  // values.
  updateControls();
}

ORBBackupTimingInputWindowController::~ORBBackupTimingInputWindowController() = default;

QCheckBox* ORBBackupTimingInputWindowController::weekday(int index) const {
  QCheckBox* const days[] = {ui_->chkBackupTimingWeekMonday,    ui_->chkBackupTimingWeekTuesday,
                             ui_->chkBackupTimingWeekWednesday, ui_->chkBackupTimingWeekThursday,
                             ui_->chkBackupTimingWeekFriday,    ui_->chkBackupTimingWeekSaturday,
                             ui_->chkBackupTimingWeekSunday};
  // No range check: every caller passes 0 to 6.
  return days[index];
}

bool ORBBackupTimingInputWindowController::setupCompleted() const {
  return backupSettings_ && backupSettings_->checkInitializeCompleted();
}

void ORBBackupTimingInputWindowController::showSelf() {
  // Filled only on the first show, so a window shown again keeps its edited values; firstRun_ is
  // fixed from the settings at that moment.
  if (!filled_) {
    filled_ = true;
    firstRun_ = !setupCompleted();
    fill();
  }
  ORBWindowController::showSelf();
  (ui_->rdoBackupTimingFlgDay->isChecked() ? ui_->rdoBackupTimingFlgDay
                                           : ui_->rdoBackupTimingFlgWeek)
      ->setFocus();
}

void ORBBackupTimingInputWindowController::fill() {
  if (!firstRun_) {  // changing one item of a finished setup
    ui_->lblStep->hide();
    ui_->btnComplete->setText(QStringLiteral("保存"));
    ui_->btnBack->setText(QStringLiteral("キャンセル"));
  }
  // On the first run or without settings, a monthly timing is built from the current time;
  // otherwise the stored timing is used.
  const BackupSetup::Timing timing = firstRun_ || !backupSettings_
                                         ? BackupSetup::Timing::monthlyAt(host_.clock().now())
                                         : BackupSetup::Timing::of(*backupSettings_);
  (timing.kind == BackupSettings::kTimingWeekly ? ui_->rdoBackupTimingFlgWeek
                                                : ui_->rdoBackupTimingFlgDay)
      ->setChecked(true);
  // A value missing from the list makes findData return -1, which clears the selection;
  // updateControls then reads that control as unset.
  ui_->cmbBackupTimingDay->setCurrentIndex(ui_->cmbBackupTimingDay->findData(timing.day));
  for (int i = 0; i < 7; ++i) weekday(i)->setChecked(timing.week[i]);
  ui_->cmbBackupTimingHour->setCurrentIndex(ui_->cmbBackupTimingHour->findData(timing.hour));
  ui_->cmbBackupTimingMin->setCurrentIndex(ui_->cmbBackupTimingMin->findData(timing.minute));
  updateControls();
}

void ORBBackupTimingInputWindowController::updateControls() {
  const bool weekly = ui_->rdoBackupTimingFlgWeek->isChecked();
  // Only the controls of the chosen kind take input; the others keep their values.
  ui_->cmbBackupTimingDay->setEnabled(!weekly);
  ui_->lblDayUnit->setEnabled(!weekly);
  for (int i = 0; i < 7; ++i) weekday(i)->setEnabled(weekly);

  // Invalid data means nothing is selected. The day then becomes 0 and the hour and minute -1,
  // values no list item holds, and timing.complete() judges the result.
  BackupSetup::Timing timing;
  timing.kind = weekly ? BackupSettings::kTimingWeekly : BackupSettings::kTimingMonthly;
  timing.day = ui_->cmbBackupTimingDay->currentData().isValid()
                   ? ui_->cmbBackupTimingDay->currentData().toInt()
                   : 0;
  for (int i = 0; i < 7; ++i) timing.week[i] = weekday(i)->isChecked();
  timing.hour = ui_->cmbBackupTimingHour->currentData().isValid()
                    ? ui_->cmbBackupTimingHour->currentData().toInt()
                    : -1;
  timing.minute = ui_->cmbBackupTimingMin->currentData().isValid()
                      ? ui_->cmbBackupTimingMin->currentData().toInt()
                      : -1;
  ui_->btnComplete->setEnabled(timing.complete());
}

void ORBBackupTimingInputWindowController::complete() {
  // 6 on the first run and 1 otherwise; the running-backup path below closes with it too.
  const int followUp = firstRun_ ? 6 : 1;
  // Checked before anything is written, so a running backup leaves the settings as they were.
  if (isConfiguredBackupRunning()) {
    host_.alerts().displayError(kSettingsLockedDuringBackup);
    closeSelf(followUp, true);
    return;
  }
  // The enabled check repeats updateControls' verdict, so incomplete input writes nothing.
  if (!backupSettings_ || !ui_->btnComplete->isEnabled()) return;
  BackupSetup::Timing timing;
  timing.kind = ui_->rdoBackupTimingFlgWeek->isChecked() ? BackupSettings::kTimingWeekly
                                                         : BackupSettings::kTimingMonthly;
  timing.day = ui_->cmbBackupTimingDay->currentData().toInt();
  for (int i = 0; i < 7; ++i) timing.week[i] = weekday(i)->isChecked();
  timing.hour = ui_->cmbBackupTimingHour->currentData().toInt();
  timing.minute = ui_->cmbBackupTimingMin->currentData().toInt();
  // The timing goes into the shared settings before the save job starts.
  BackupSetup::applyTiming(*backupSettings_, timing);
  if (firstRun_) backupSettings_->setAutoBackupFlg(true);
  showProcessing(QStringLiteral("処理中"));
  // Whatever the save returns is passed to displayError, and the window closes with the follow-up
  // either way.
  runWindowJob(WindowParts::saveBackupSettingsWork(*backupSettings_), [this, followUp](int saved) {
    hideProcessing();
    host_.alerts().displayError(saved);
    closeSelf(followUp, true);
  });
}

void ORBBackupTimingInputWindowController::back() {
  // When changing a finished setup, cancel closes with form id 1 and close-parent set; on the
  // first run the step closes with 0 and close-parent clear.
  if (!firstRun_) {
    closeSelf(1, true);
    return;
  }
  closeSelf(0, false);
}
