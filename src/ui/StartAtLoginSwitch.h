#pragma once
#include <QCheckBox>
#include <optional>

#include "settings/AutostartEntry.h"

class AppHost;

// The top window's "start at login" switch. It is checked while the per-user autostart entry
// exists (automatic backups run only while the program runs); unchecking removes the entry,
// checking writes it anew. The file work runs as a job with the switch disabled meanwhile; a
// failure shows its code and puts the switch back. Main thread only.
class StartAtLoginSwitch : public QCheckBox {
  Q_OBJECT

 public:
  StartAtLoginSwitch(AppHost& host, AutostartEntry entry, QWidget* parent = nullptr);

  // The entry that starts this program, in the user's configuration directory; nullopt
  // without a home directory.
  static std::optional<AutostartEntry> forThisProgram();

 private:
  void userToggled(bool on);
  void show(bool exists);

  AppHost& host_;
  AutostartEntry entry_;
};
