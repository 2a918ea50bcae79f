#pragma once
#include <functional>
#include <string>

class QWidget;

// Lets the user pick one local folder (folders only), window-modal over `parent`. `chosen`
// runs on the main thread with the absolute path, or is never called when the user cancels.
// Tests answer it without a dialog. Main thread only.
class FolderChooser {
 public:
  virtual ~FolderChooser() = default;
  virtual void chooseFolder(QWidget* parent,
                            std::function<void(const std::string& path)> chosen) = 0;
};
