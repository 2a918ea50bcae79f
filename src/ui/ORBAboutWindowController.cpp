/*
 * Provides the about window: it checks for a newer version and, once one is offered, downloads the
 * installer and ends the program. One button carries both steps. btnCheckVersion_Click runs
 * asyncVersion until a newer answer sets m_bNeedUpdate; after that it passes the work about to be
 * interrupted to confirmQuit, and asyncUpdate runs once every question is answered yes. Each job
 * first goes through afterCheckLogin, runs with runWindowJob and finishes in its
 * *_RunWorkerCompleted handler. The busy flags keep the two jobs apart, and cancel flags set on
 * close keep a late result from being applied.
 */
#include "ui/ORBAboutWindowController.h"

#include <QPointer>
#include <filesystem>
#include <functional>
#include <system_error>

#include "foundation/AppVersion.h"
#include "serviceclient/AccountService.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"
#include "ui/WebPages.h"
#include "ui/WindowParts.h"
#include "ui_ORBAboutWindow.h"

using WindowParts::qs;

namespace {
// Form ids the window closes with, and the confirmation codes confirmQuit asks in turn.
constexpr int kLogin = 5;
constexpr int kBackToTop = 6;
constexpr int kQuitStopsBackup = 9013;
constexpr int kQuitStopsRestore = 9014;
constexpr int kQuitStopsUpload = 9016;

// An installer nobody will open: the file and its private directory go.
void discardInstaller(const std::string& path) {
  // The error_code overloads report failure instead of throwing, and the result is deliberately
  // ignored.
  std::error_code ignored;
  const std::filesystem::path file(path);
  std::filesystem::remove(file, ignored);
  std::filesystem::remove(file.parent_path(), ignored);  // only when empty
}
}  // namespace

ORBAboutWindowController::ORBAboutWindowController(AppHost& host, QWidget* parent)
    : ORBExWindowController(host, parent),
      ui_(std::make_unique<Ui::ORBAboutWindow>()),
      m_bVersionCancellationPending(std::make_shared<std::atomic<bool>>(false)),
      m_bUpdateCancellationPending(std::make_shared<std::atomic<bool>>(false)) {
  ui_->setupUi(this);
  WindowParts::styleTitle(ui_->lblTitle);
  WindowParts::styleAsLink(ui_->lnkToWeb);
  QFont name = ui_->lblAppName->font();
  name.setBold(true);
  ui_->lblAppName->setFont(name);
  ui_->lblVersion->setText(QStringLiteral("v%1").arg(QString::fromUtf8(AppVersion::kText)));
  ui_->lblNewVersion->hide();
  connect(ui_->lnkToWeb, &QPushButton::clicked, this,
          [this] { host_.webPages().open(WebPage::Download); });
  connect(ui_->btnCheckVersion, &QPushButton::clicked, this, [this] { btnCheckVersion_Click(); });
  connect(ui_->btnTop, &QPushButton::clicked, this, [this] { closeSelf(kBackToTop, false); });
}

ORBAboutWindowController::~ORBAboutWindowController() = default;

void ORBAboutWindowController::btnCheckVersion_Click() {
  // Until a newer version has been found, the button only checks.
  if (!m_bNeedUpdate) {
    asyncVersion();
    return;
  }
  // The update ends the program, which would cut running work off unasked.
  std::vector<int> codes;
  if (host_.isBackuping()) codes.push_back(kQuitStopsBackup);
  if (host_.isRestoring()) codes.push_back(kQuitStopsRestore);
  if (host_.isUploading()) codes.push_back(kQuitStopsUpload);
  // For example, with a backup and an upload running, 9013 is asked first and then 9016; the
  // update starts only if both are answered yes.
  confirmQuit(std::move(codes), [this] { asyncUpdate(); });
}

void ORBAboutWindowController::confirmQuit(std::vector<int> codes, std::function<void()> go) {
  if (codes.empty()) {
    go();
    return;
  }
  // The first code is asked; on yes, the rest of the list goes through the same function. A no, or
  // a closed window, ends the chain and nothing happens.
  const int code = codes.front();
  codes.erase(codes.begin());
  QPointer<ORBAboutWindowController> self(this);
  host_.alerts().displayWarningConfirmDefaultNo(
      WindowParts::messageOf(code),
      [self, codes = std::move(codes), go = std::move(go)](bool yes) mutable {
        if (yes && self && !self->isClosing()) self->confirmQuit(std::move(codes), std::move(go));
      });
}

void ORBAboutWindowController::afterCheckLogin(std::function<void()> start) {
  QPointer<ORBAboutWindowController> self(this);
  host_.checkLoginAsync([self, start = std::move(start)](bool valid) {
    if (!self || self->isClosing()) return;
    if (!valid) {
      // Both busy flags are cleared, because either job may be the one waiting on this check.
      self->m_bVersionIsBusy = false;
      self->m_bUpdateIsBusy = false;
      self->hideProcessing();
      self->closeSelf(kLogin, false);
      return;
    }
    start();
  });
}

void ORBAboutWindowController::asyncVersion() {
  // Neither job starts while either one is busy.
  if (m_bVersionIsBusy || m_bUpdateIsBusy) return;
  m_bVersionIsBusy = true;
  // The flag is shared with any earlier worker; clearing it here lets this run's result be
  // applied.
  m_bVersionCancellationPending->store(false);
  showProcessing(QStringLiteral("処理中"));
  afterCheckLogin([this] {
    auto offered = std::make_shared<VersionData>();
    AccountService& service = host_.service();
    runWindowJob(
        // bwVersion_DoWork
        [&service, offered] { return service.getVersion(*offered); },
        [this, offered](int rc) { bwVersion_RunWorkerCompleted(rc, *offered); });
  });
}

void ORBAboutWindowController::bwVersion_RunWorkerCompleted(int rc, const VersionData& offered) {
  hideProcessing();
  bool newer = false;
  // Even a successful fetch can fail here: a nonzero result from checkVersion becomes the error
  // that is shown.
  if (rc == 0) rc = VersionData::checkVersion(newer, AppVersion::kText, offered.getVersion());
  m_iVersionErrorCode = rc;
  m_bVersionIsBusy = false;
  if (rc != 0) {
    host_.alerts().displayError(rc);
    return;
  }
  // Errors are shown before this check, but an up-to-date message or an update offer is not
  // applied once the window has closed.
  if (m_bVersionCancellationPending->load()) return;
  if (!newer) {
    host_.alerts().displayInfo(kUpToDate);
    return;
  }
  // The offer is kept so asyncUpdate can take its download URL.
  m_cVersionData.set(offered);
  m_bNeedUpdate = true;
  showUpdateButton();
}

void ORBAboutWindowController::showUpdateButton() {
  ui_->lblNewVersion->setText(
      QStringLiteral("新しいバージョン v%1 が公開されています。\n"
                     "「アップデート」を押すとインストーラーをダウンロードして開き、"
                     "このプログラムを終了します。")
          .arg(qs(m_cVersionData.getVersion())));
  ui_->lblNewVersion->show();
  ui_->btnCheckVersion->setText(QStringLiteral("アップデート"));
  ui_->btnCheckVersion->setAccessibleName(QStringLiteral("アップデートする"));
  // The minimum size is cleared first, so the fixed size can also be smaller than the designed
  // button.
  ui_->btnCheckVersion->setMinimumSize(0, 0);
  ui_->btnCheckVersion->setFixedSize(kUpdateButtonWidth, kUpdateButtonHeight);
  ui_->btnCheckVersion->setFocus();
}

void ORBAboutWindowController::asyncUpdate() {
  if (m_bUpdateIsBusy || m_bVersionIsBusy) return;
  m_bUpdateIsBusy = true;
  m_bUpdateCancellationPending->store(false);
  showProcessing(QStringLiteral("ダウンロード中"));
  afterCheckLogin([this] {
    auto installer = std::make_shared<std::string>();
    auto cancel = m_bUpdateCancellationPending;
    const std::string url = m_cVersionData.getDownloadUrl();
    AccountService& service = host_.service();
    runWindowJob(
        // bwUpdate_DoWork
        [&service, installer, cancel, url] {
          const int rc = service.getInstaller(*installer, url);
          // If the window closed while downloading, the file is removed and the path emptied, so
          // the completion opens nothing.
          if (rc == 0 && cancel->load()) {
            discardInstaller(*installer);
            installer->clear();
          }
          return rc;
        },
        [this, installer](int rc) { bwUpdate_RunWorkerCompleted(rc, *installer); });
  });
}

void ORBAboutWindowController::bwUpdate_RunWorkerCompleted(int rc, const std::string& installer) {
  hideProcessing();
  m_iUpdateErrorCode = rc;
  m_bUpdateIsBusy = false;
  if (rc != 0) {
    host_.alerts().displayError(rc);
    return;
  }
  // An empty path, as left after a cancelled download, opens nothing and keeps the program
  // running.
  if (m_bUpdateCancellationPending->load() || installer.empty()) return;
  host_.webPages().openFile(installer);
  // The program ends only after the installer has been handed to the desktop's opener.
  exitApplication();
}

void ORBAboutWindowController::closeEvent(QCloseEvent* event) {
  // A job still running is not applied once the window has gone.
  if (m_bVersionIsBusy) m_bVersionCancellationPending->store(true);
  if (m_bUpdateIsBusy) m_bUpdateCancellationPending->store(true);
  ORBExWindowController::closeEvent(event);
}
