/*
 * Turns a page enumerator into its service path and joins it to the configured origin, then hands
 * that address, or a local file, to QDesktopServices.
 */
#include "ui/DesktopWebPages.h"

#include <QDesktopServices>
#include <QUrl>

DesktopWebPages::DesktopWebPages(std::string webOrigin) : webOrigin_(std::move(webOrigin)) {
  while (!webOrigin_.empty() && webOrigin_.back() == '/') webOrigin_.pop_back();
}

const char* DesktopWebPages::pathOf(WebPage page) {
  switch (page) {
    case WebPage::Download:
      return "/download";
    case WebPage::PasswordHelp:
      return "/password";
    case WebPage::SignUp:
      return "/signup";
    case WebPage::ProvisionalLogin:
      return "/provisional";
  }
  // Reached only for a value outside the listed enumerators.
  return "/";
}

std::string DesktopWebPages::addressOf(WebPage page) const { return webOrigin_ + pathOf(page); }

void DesktopWebPages::open(WebPage page) {
  QDesktopServices::openUrl(QUrl(QString::fromStdString(addressOf(page))));
}

void DesktopWebPages::openFile(const std::string& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}
