#pragma once
#include "ui/ServiceFolderChooserWindow.h"

// The folder tree of the upload input window's destination chooser.
class ORBUploadInput3WindowController : public ServiceFolderChooserWindow {
 public:
  using ServiceFolderChooserWindow::ServiceFolderChooserWindow;
};
