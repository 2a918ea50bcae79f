#pragma once
#include "ui/ServiceFolderChooserWindow.h"

// The folder tree of the upload settings window's destination chooser.
class ORBWidgetSettings2WindowController : public ServiceFolderChooserWindow {
 public:
  using ServiceFolderChooserWindow::ServiceFolderChooserWindow;
};
