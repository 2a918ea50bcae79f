#pragma once
#include <QWidget>
#include <functional>

// The section buttons of the settings area: top (form id 6), backup settings (1), backup
// state (2), restore settings (3), restore state (4). Pressing one calls `chosen` with its
// form id; the button of the window's own section is shown pressed and takes no press.
// Main thread only.
class SectionButtons : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTop = 6;
  static constexpr int kBackupSettings = 1;
  static constexpr int kBackupState = 2;
  static constexpr int kRestoreSettings = 3;
  static constexpr int kRestoreState = 4;

  // current: the form id of the window's own section (0: none).
  SectionButtons(int current, std::function<void(int formId)> chosen, QWidget* parent);
};
