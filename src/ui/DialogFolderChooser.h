#pragma once
#include "ui/FolderChooser.h"

// The folder chooser of the desktop: a QFileDialog for folders only, as a sheet over its
// window (window-modal, opened with open() so nothing waits for it). Main thread only.
class DialogFolderChooser : public FolderChooser {
 public:
  void chooseFolder(QWidget* parent, std::function<void(const std::string& path)> chosen) override;
};
