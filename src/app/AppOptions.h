#pragma once
#include <QStringList>
#include <optional>
#include <string>

// The command line of tessara: `tessara [--data-dir DIR] [--service URL] [--ca-file FILE]
// [--autostart] [--upload-window] [--no-keyring] [FILE...]`. --data-dir, --service and
// --ca-file mean what they mean for tessara-cli.
struct AppOptions {
  std::optional<std::string> dataDir;
  std::optional<std::string> service;
  std::optional<std::string> caFile;
  bool autostart = false;     // started with the session: quiet, longer wait for the tray
  bool uploadWindow = false;  // the desktop entry's upload action
  bool noKeyring = false;
  QStringList paths;  // as given

  // Parses `arguments` (the program name first). False with `error` set for a bad line.
  static bool parse(const QStringList& arguments, AppOptions& options, QString& error);
};
