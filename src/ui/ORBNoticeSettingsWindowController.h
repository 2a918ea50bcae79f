#pragma once
#include "ui/ORBWindowController.h"

class QPushButton;

// The notice settings window, opened from the top window: one switch for the monthly usage
// information. Each press flips the flag and saves the notice settings at once; a failed
// save is shown and the switch goes back. "トップ" closes it with form id 6. Main thread only.
class ORBNoticeSettingsWindowController : public ORBWindowController {
  Q_OBJECT

 public:
  explicit ORBNoticeSettingsWindowController(AppHost& host, QWidget* parent = nullptr);
  void showSelf() override;

 private:
  void build();
  void showFlag(bool on);
  void toggle();

  QPushButton* btnUsage_ = nullptr;
  bool built_ = false;
};
