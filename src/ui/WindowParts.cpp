/*
 * Small helpers shared by the windows: link and title styling, a local time stamp, a saving job
 * for backup settings, and error messages by code.
 */
#include "ui/WindowParts.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <memory>

#include "foundation/Error.h"
#include "schedule/BackupSetup.h"
#include "settings/BackupSettings.h"

namespace WindowParts {

void styleAsLink(QPushButton* button) {
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  QPalette palette = button->palette();
  palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
  button->setPalette(palette);
  QFont font = button->font();
  font.setUnderline(true);
  button->setFont(font);
}

void styleTitle(QLabel* label, double scale) {
  QFont font = label->font();
  font.setBold(true);
  // For example, a 10-point font at scale 1.5 becomes 15 points.
  font.setPointSizeF(font.pointSizeF() * scale);
  label->setFont(font);
}

std::string dateTime14(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  // A four-digit year, then month, day, hour, minute and second at two digits each: 14 characters
  // in local time, with no separators.
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return buffer;
}

std::function<int()> saveBackupSettingsWork(const BackupSettings& settings) {
  // The copy is made through the settings' bytes on the calling thread, so the returned work never
  // reads the original.
  auto copy = std::make_shared<BackupSettings>(settings.getAccountId(), settings.getSaveDirpath());
  const int rc = copy->loadFromBytes(settings.toBytes());
  copy->holdSavePlace();
  // A failed load is returned as is and nothing is saved.
  return [copy, rc] { return rc != 0 ? rc : BackupSetup::saveAndReschedule(*copy); };
}

std::string messageOf(int code) {
  const char* message = Error::getErrorMessage(code);
  // A code with no message gives an empty string.
  return message ? message : std::string();
}

}  // namespace WindowParts
