#pragma once
#include <memory>
#include <string>

#include "ui/ORBExWindowController.h"

namespace Ui {
class ORBFromFolderInputWindow;
}

// Setup step 2: the local folder to back up, chosen in the folder chooser and checked against
// the backup-folder rules (questions 8015/8016, refusals shown). Next adds it to the backup
// settings; on the first run step 3 follows, with the setup completed the window closes with
// form id 1 and close-parent set. Main thread only.
class ORBFromFolderInputWindowController : public ORBExWindowController {
  Q_OBJECT

 public:
  explicit ORBFromFolderInputWindowController(AppHost& host, QWidget* parent = nullptr);
  ~ORBFromFolderInputWindowController() override;

  void showSelf() override;

 private:
  bool setupCompleted() const;
  void selectFolder();
  void folderChosen(const std::string& path);
  void accept(const std::string& path);
  void updateNextEnabled();
  void next();
  void goOn();
  void back();

  std::unique_ptr<Ui::ORBFromFolderInputWindow> ui_;
};
