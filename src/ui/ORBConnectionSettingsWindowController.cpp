/*
 * Edits the proxy settings. Three exclusive radio buttons choose direct, system or manual proxy,
 * and the address, port, user and password fields take input only for the manual choice. The
 * fields are filled from the shared connection settings on the first show. Apply checks the port
 * and saves a changed copy on a worker under the processing screen. It copies that copy back into
 * the shared settings only when the save succeeds.
 */
#include "ui/ORBConnectionSettingsWindowController.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <memory>

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "settings/ConnectSettings.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"
#include "ui/WindowParts.h"
#include "ui_ORBConnectionSettingsWindow.h"

using WindowParts::qs;
using WindowParts::str;

ORBConnectionSettingsWindowController::ORBConnectionSettingsWindowController(AppHost& host,
                                                                             QWidget* parent)
    : ORBWindowController(host, parent), ui_(std::make_unique<Ui::ORBConnectionSettingsWindow>()) {
  ui_->setupUi(this);
  WindowParts::styleTitle(ui_->lblTitle);
  auto* group = new QButtonGroup(this);
  for (QRadioButton* radio :
       {ui_->rdoProxyFlgDirect, ui_->rdoProxyFlgPreconfg, ui_->rdoProxyFlgProxy}) {
    group->addButton(radio);
    connect(radio, &QRadioButton::toggled, this, [this] { updateControls(); });
  }
  connect(ui_->txtProxyAddress, &QLineEdit::textChanged, this, [this] { updateControls(); });
  // textEdited fires only for user edits, so the setText inside keepPortDigits does not call it
  // again; textChanged on the next line still refreshes the controls.
  connect(ui_->txtProxyPort, &QLineEdit::textEdited, this, [this] { keepPortDigits(); });
  connect(ui_->txtProxyPort, &QLineEdit::textChanged, this, [this] { updateControls(); });
  connect(ui_->btnApply, &QPushButton::clicked, this, [this] { apply(); });
  connect(ui_->btnCancel, &QPushButton::clicked, this, [this] { closeSelf(); });
  // Direct is the default until showSelf loads the stored flag.
  ui_->rdoProxyFlgDirect->setChecked(true);
  updateControls();
}

ORBConnectionSettingsWindowController::~ORBConnectionSettingsWindowController() = default;

void ORBConnectionSettingsWindowController::showSelf() {
  // Filled once, on the first show with settings present; a later show keeps what the user typed.
  if (!filled_ && connectSettings_) {
    filled_ = true;
    switch (connectSettings_->getProxyFlg()) {
      case ConnectSettings::kSystemProxy:
        ui_->rdoProxyFlgPreconfg->setChecked(true);
        break;
      case ConnectSettings::kManualProxy:
        ui_->rdoProxyFlgProxy->setChecked(true);
        break;
      // Any other stored flag shows as direct.
      default:
        ui_->rdoProxyFlgDirect->setChecked(true);
    }
    ui_->txtProxyAddress->setText(qs(connectSettings_->getProxyAddress()));
    ui_->txtProxyPort->setText(qs(connectSettings_->getProxyPort()));
    ui_->txtProxyUsername->setText(qs(connectSettings_->getProxyUsername()));
    ui_->txtProxyPassword->setText(qs(connectSettings_->getProxyPassword()));
    updateControls();
  }
  ORBWindowController::showSelf();
}

char ORBConnectionSettingsWindowController::selectedFlag() const {
  if (ui_->rdoProxyFlgPreconfg->isChecked()) return ConnectSettings::kSystemProxy;
  if (ui_->rdoProxyFlgProxy->isChecked()) return ConnectSettings::kManualProxy;
  return ConnectSettings::kNoProxy;
}

void ORBConnectionSettingsWindowController::updateControls() {
  const bool manual = selectedFlag() == ConnectSettings::kManualProxy;
  // Disabled fields keep their values: they are stored all the same.
  for (QWidget* w : std::initializer_list<QWidget*>{
           ui_->txtProxyAddress, ui_->txtProxyPort, ui_->txtProxyUsername, ui_->txtProxyPassword,
           ui_->lblProxyAddress, ui_->lblProxyPort, ui_->lblProxyUsername, ui_->lblProxyPassword})
    w->setEnabled(manual);
  // Apply is refused only for a manual proxy with an empty address or port; the port's format is
  // checked later, in apply.
  ui_->btnApply->setEnabled(
      !manual || (!ui_->txtProxyAddress->text().isEmpty() && !ui_->txtProxyPort->text().isEmpty()));
}

void ORBConnectionSettingsWindowController::keepPortDigits() {
  const QString text = ui_->txtProxyPort->text();
  QString digits;
  // The cursor moves left once for each non-digit removed before it, e.g. "8a0" with the cursor at
  // 3 becomes "80" with the cursor at 2.
  int cursor = ui_->txtProxyPort->cursorPosition();
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
      digits.append(c);
    else if (i < ui_->txtProxyPort->cursorPosition())
      --cursor;
  }
  // Returns when nothing was removed, so plain digit input keeps its text and cursor untouched.
  if (digits == text) return;
  ui_->txtProxyPort->setText(digits);
  ui_->txtProxyPort->setCursorPosition(cursor);
}

void ORBConnectionSettingsWindowController::apply() {
  // Without settings there is nothing to save, so the window just closes.
  if (!connectSettings_) {
    closeSelf();
    return;
  }
  const std::string port = str(ui_->txtProxyPort->text());
  const int portCode = ConnectSettings::checkProxyPort(port);
  // A bad port is logged and shown, and the window stays open for correction.
  if (portCode != 0) {
    Log::writeErrorLog(__FILE__, "apply", __LINE__, Error::getErrorMessage(portCode));
    host_.alerts().displayError(portCode);
    return;
  }
  // Saved from a copy on a worker (the keyring may take its time); the shared record takes the
  // values once they are on disk.
  auto changed = std::make_shared<ConnectSettings>(*connectSettings_);
  changed->setProxyFlg(selectedFlag());
  changed->setProxyAddress(str(ui_->txtProxyAddress->text()));
  changed->setProxyPort(port);
  changed->setProxyUsername(str(ui_->txtProxyUsername->text()));
  changed->setProxyPassword(str(ui_->txtProxyPassword->text()));
  showProcessing(QStringLiteral("処理中"));
  // Both lambdas hold the copy, so it lives until the result arrives.
  runWindowJob([changed] { return changed->save(); },
               [this, changed](int rc) {
                 hideProcessing();
                 // On failure the shared settings keep their old values, and the window stays open
                 // with the entered ones.
                 if (rc != 0) {
                   host_.alerts().displayError(rc);
                   return;
                 }
                 if (connectSettings_) *connectSettings_ = *changed;
                 closeSelf();
               });
}
