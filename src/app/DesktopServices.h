#pragma once
#include <memory>

#include "ui/FolderChooser.h"
#include "ui/WebPages.h"

// The desktop's web browser and folder dialog for the windows.
class DesktopServices {
 public:
  DesktopServices();
  ~DesktopServices();
  WebPages& webPages() { return *webPages_; }
  FolderChooser& folderChooser() { return *folderChooser_; }

 private:
  std::unique_ptr<WebPages> webPages_;
  std::unique_ptr<FolderChooser> folderChooser_;
};
