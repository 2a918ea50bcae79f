/*
 * Picks the web-page and folder-chooser implementations at compile time. The ui headers' classes
 * are used when those headers are present. Otherwise two local fallbacks are used. One opens the
 * service site or a local file through the desktop's default handlers. The other asks for a folder
 * with the standard directory dialog.
 */
#include "app/DesktopServices.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QPointer>
#include <QUrl>

#include "serviceclient/ServiceConfig.h"

#if __has_include("ui/DesktopWebPages.h")
#include "ui/DesktopWebPages.h"
#define TESSARA_HAS_WEB_PAGES 1
#endif
#if __has_include("ui/DialogFolderChooser.h")
#include "ui/DialogFolderChooser.h"
#define TESSARA_HAS_FOLDER_CHOOSER 1
#endif

namespace {

// Until the windows bring theirs: the service's site in the browser.
class SiteWebPages : public WebPages {
 public:
  // Every WebPage value opens the same address: the active configuration's web origin.
  void open(WebPage) override {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(ServiceConfig::active().webOrigin)));
  }
  // The path becomes a file URL, so the desktop opens it with that file type's default
  // application.
  void openFile(const std::string& path) override {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
  }
};

class PlainFolderChooser : public FolderChooser {
 public:
  void chooseFolder(QWidget* parent, std::function<void(const std::string& path)> chosen) override {
    // The dialog blocks until closed. A cancel returns an empty path, and the callback is not
    // called.
    const QString path = QFileDialog::getExistingDirectory(parent);
    if (!path.isEmpty()) chosen(path.toStdString());
  }
};

}  // namespace

// Each #ifdef sets its member in one branch or the other, so both members are set in every build.
DesktopServices::DesktopServices() {
#ifdef TESSARA_HAS_WEB_PAGES
  webPages_ = std::make_unique<DesktopWebPages>(ServiceConfig::active().webOrigin);
#else
  webPages_ = std::make_unique<SiteWebPages>();
#endif
#ifdef TESSARA_HAS_FOLDER_CHOOSER
  folderChooser_ = std::make_unique<DialogFolderChooser>();
#else
  folderChooser_ = std::make_unique<PlainFolderChooser>();
#endif
}

DesktopServices::~DesktopServices() = default;
