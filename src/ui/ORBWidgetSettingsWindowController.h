#pragma once
#include <string>

#include "ui/ORBWindowController.h"

class QLabel;
class QPushButton;
class QRadioButton;

// The upload settings window, opened from the top window: ask every time or upload at once,
// and the destination folder. Nothing is saved while it is open; closing stores both in the
// widget settings and saves them. "トップ" closes it with form id 6. Main thread only.
class ORBWidgetSettingsWindowController : public ORBWindowController {
  Q_OBJECT

 public:
  explicit ORBWidgetSettingsWindowController(AppHost& host, QWidget* parent = nullptr);
  void showSelf() override;

 protected:
  void childClosed(ORBWindowController& child) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void build();
  void loadDestination();

  QRadioButton* rdoUploadSettingEvery_ = nullptr;
  QRadioButton* rdoUploadSettingFollow_ = nullptr;
  QLabel* lblToFolderPath_ = nullptr;
  QPushButton* btnFolderSelect_ = nullptr;
  std::string toFolderId_;
  bool built_ = false;
  bool saved_ = false;
};
