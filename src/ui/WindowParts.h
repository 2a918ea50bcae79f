#pragma once
#include <QString>
#include <ctime>
#include <functional>
#include <string>

class BackupSettings;
class ConnectSettings;
class QLabel;
class QPushButton;
class QLineEdit;

// Small pieces that several windows share. Main thread only, except the work functions,
// which run on a worker.
namespace WindowParts {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }
inline std::string str(const QString& text) { return text.toStdString(); }

// A flat push button drawn as a link in the palette's link colour: Tab reaches it and Space
// or Enter activates it, unlike a link inside a label.
void styleAsLink(QPushButton* button);
// The window's heading: bold and a size larger.
void styleTitle(QLabel* label, double scale = 1.35);

// The 14-digit local date-time of `now`.
std::string dateTime14(std::time_t now);

// Work for a job that saves the backup settings as they are now and, once set up, writes the
// next due time. The settings are copied here (main thread), so the worker never reads the
// object the main thread owns.
std::function<int()> saveBackupSettingsWork(const BackupSettings& settings);

// The message text of a result code, for confirmations.
std::string messageOf(int code);

}  // namespace WindowParts
