#pragma once
#include <memory>

#include "ui/ORBWindowController.h"

namespace Ui {
class ORBConnectionSettingsWindow;
}

// How the program reaches the service: directly, through the computer's proxy configuration
// or through the proxy given here (form id 4; also a child of the login and top windows).
// Apply writes the connection settings and closes; Cancel closes without writing. Main thread
// only.
class ORBConnectionSettingsWindowController : public ORBWindowController {
  Q_OBJECT

 public:
  explicit ORBConnectionSettingsWindowController(AppHost& host, QWidget* parent = nullptr);
  ~ORBConnectionSettingsWindowController() override;

  void showSelf() override;

 private:
  char selectedFlag() const;
  void updateControls();
  void keepPortDigits();
  void apply();

  std::unique_ptr<Ui::ORBConnectionSettingsWindow> ui_;
  bool filled_ = false;
};
