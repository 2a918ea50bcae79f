#pragma once
#include <string>

#include "ui/WebPages.h"

// Opens the service's web pages in the desktop's browser and files with their application
// (xdg-open through QDesktopServices). Main thread only.
class DesktopWebPages : public WebPages {
 public:
  // `webOrigin` as service.conf gives it ("https://host:port", a trailing "/" is dropped).
  explicit DesktopWebPages(std::string webOrigin);

  void open(WebPage page) override;
  void openFile(const std::string& path) override;

  // The path the service serves the page under ("/download", ...).
  static const char* pathOf(WebPage page);
  std::string addressOf(WebPage page) const;

 private:
  std::string webOrigin_;
};
