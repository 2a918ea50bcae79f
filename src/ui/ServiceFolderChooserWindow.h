#pragma once
#include <string>

#include "ui/ORBWindowController.h"

class QPushButton;
class ServiceFolderTree;

// A window that lets the user choose a destination folder on the service from the lazily
// loaded folder tree: "次へ" closes it as configured with the chosen folder, "戻る" without a
// choice. Opened as a child step of its window. Main thread only.
class ServiceFolderChooserWindow : public ORBWindowController {
  Q_OBJECT

 public:
  explicit ServiceFolderChooserWindow(AppHost& host, QWidget* parent = nullptr);

  void showSelf() override;
  bool isConfigured() const { return configured_; }
  const std::string& getFolderId() const { return folderId_; }
  const std::string& getFolderPath() const { return folderPath_; }

 private:
  void updateButtons();

  ServiceFolderTree* tree_ = nullptr;
  QPushButton* btnNext_ = nullptr;
  QPushButton* btnBack_ = nullptr;
  bool configured_ = false;
  std::string folderId_;
  std::string folderPath_;
};
