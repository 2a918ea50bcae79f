/*
 * A checkbox kept in step with an autostart entry. It starts disabled; a job checks whether the
 * entry exists, then enables it with that state. Each click disables it again while a job writes
 * or removes the entry.
 */
#include "ui/StartAtLoginSwitch.h"

#include <QCoreApplication>
#include <QPointer>
#include <memory>

#include "foundation/Error.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"

StartAtLoginSwitch::StartAtLoginSwitch(AppHost& host, AutostartEntry entry, QWidget* parent)
    : QCheckBox(QStringLiteral("ログイン時に起動する"), parent),
      host_(host),
      entry_(std::move(entry)) {
  setObjectName(QStringLiteral("chkStartAtLogin"));
  setEnabled(false);  // until the entry has been looked at
  connect(this, &QCheckBox::clicked, this, &StartAtLoginSwitch::userToggled);
  QPointer<StartAtLoginSwitch> self(this);
  auto exists = std::make_shared<bool>(false);
  host_.runJob([entry = entry_, exists] { *exists = entry.exists(); },
               [self, exists] {
                 // Skipped when the switch was destroyed before the check finished.
                 if (self) self->show(*exists);
               });
}

std::optional<AutostartEntry> StartAtLoginSwitch::forThisProgram() {
  const auto configHome = AutostartEntry::userConfigHome();
  if (!configHome) return std::nullopt;
  return AutostartEntry(*configHome, QCoreApplication::applicationFilePath().toStdString());
}

void StartAtLoginSwitch::show(bool exists) {
  setChecked(exists);
  setEnabled(true);
}

// `on` is the state the click just set; on failure the switch returns to `!on`, the state before
// the click.
void StartAtLoginSwitch::userToggled(bool on) {
  setEnabled(false);
  QPointer<StartAtLoginSwitch> self(this);
  auto code = std::make_shared<int>(Code::kOk);
  host_.runJob([entry = entry_, on, code] { *code = on ? entry.write() : entry.remove(); },
               [self, on, code, &host = host_] {
                 // The error is shown even if the switch is already gone, since the host is held
                 // by reference.
                 if (*code != Code::kOk) host.alerts().displayError(*code);
                 if (self) self->show(*code == Code::kOk ? on : !on);
               });
}
