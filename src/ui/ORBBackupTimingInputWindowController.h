#pragma once
#include <memory>

#include "ui/ORBExWindowController.h"

class QCheckBox;

namespace Ui {
class ORBBackupTimingInputWindow;
}

// Setup step 3: when the automatic backup runs, monthly on a day or weekly on weekdays, at an
// hour and minute. Complete stores the timing (switching the automatic backup on in the first
// run) and closes with close-parent set: form id 6 on the first run, which travels up through
// the earlier steps, 1 with the setup completed. Main thread only.
class ORBBackupTimingInputWindowController : public ORBExWindowController {
  Q_OBJECT

 public:
  explicit ORBBackupTimingInputWindowController(AppHost& host, QWidget* parent = nullptr);
  ~ORBBackupTimingInputWindowController() override;

  void showSelf() override;

 private:
  bool setupCompleted() const;
  void fill();
  void updateControls();
  void complete();
  void back();
  QCheckBox* weekday(int index) const;  // 0 Monday ... 6 Sunday

  std::unique_ptr<Ui::ORBBackupTimingInputWindow> ui_;
  bool filled_ = false;
  // Fixed when the window opens: completing the first run changes the settings' own answer.
  bool firstRun_ = true;
};
