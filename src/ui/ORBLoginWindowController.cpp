/*
 * Runs sign-in. The login id and password fields enable Next, and asyncLogin is started by Next,
 * by Enter in either field, or by one automatic attempt on the first show. asyncLogin signs in on
 * a worker using copies of the records and saves the login settings there. Back on the main thread
 * it copies the new session and settings into the shared records, and then
 * bwLogin_RunWorkerCompleted decides the outcome. A provisional account is sent to its web page
 * and the program exits, other errors are shown, and success closes with form id 6.
 */
#include "ui/ORBLoginWindowController.h"

#include <QCloseEvent>
#include <QPushButton>

#include "records/LoginData.h"
#include "serviceclient/AccountLogin.h"
#include "settings/LoginSettings.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"
#include "ui/ORBConnectionSettingsWindowController.h"
#include "ui/WebPages.h"
#include "ui/WindowParts.h"
#include "ui_ORBLoginWindow.h"

using WindowParts::qs;
using WindowParts::str;

ORBLoginWindowController::ORBLoginWindowController(AppHost& host, QWidget* parent)
    : ORBWindowController(host, parent),
      ui_(std::make_unique<Ui::ORBLoginWindow>()),
      m_bLoginCancellationPending(std::make_shared<std::atomic<bool>>(false)) {
  ui_->setupUi(this);
  WindowParts::styleTitle(ui_->lblTitle);
  for (QPushButton* link : {ui_->lnkForgot, ui_->lnkRegist, ui_->lnkConnectionSetup})
    WindowParts::styleAsLink(link);
  connect(ui_->txtLoginId, &QLineEdit::textChanged, this, [this] { updateNextEnabled(); });
  connect(ui_->txtLoginPass, &QLineEdit::textChanged, this, [this] { updateNextEnabled(); });
  // Enter in either field signs in, as the button does.
  connect(ui_->txtLoginId, &QLineEdit::returnPressed, this, [this] { login(); });
  connect(ui_->txtLoginPass, &QLineEdit::returnPressed, this, [this] { login(); });
  connect(ui_->btnNext, &QPushButton::clicked, this, [this] { login(); });
  connect(ui_->lnkForgot, &QPushButton::clicked, this,
          [this] { host_.webPages().open(WebPage::PasswordHelp); });
  connect(ui_->lnkRegist, &QPushButton::clicked, this,
          [this] { host_.webPages().open(WebPage::SignUp); });
  connect(ui_->lnkConnectionSetup, &QPushButton::clicked, this,
          [this] { openConnectionSettings(); });
  updateNextEnabled();
}

ORBLoginWindowController::~ORBLoginWindowController() = default;

void ORBLoginWindowController::showSelf() {
  ORBWindowController::showSelf();
  // Saved credentials are tried only on the first show, so a failed attempt does not repeat each
  // time the window shows again.
  if (autoLoginTried_) return;
  autoLoginTried_ = true;
  // Without both a saved login id and a saved password the user types them, starting in the id
  // field.
  if (!loginSettings_ || loginSettings_->getUsername().empty() ||
      loginSettings_->getPassword().empty()) {
    ui_->txtLoginId->setFocus();
    return;
  }
  ui_->txtLoginId->setText(qs(loginSettings_->getUsername()));
  ui_->txtLoginPass->setText(qs(loginSettings_->getPassword()));
  asyncLogin();
}

void ORBLoginWindowController::updateNextEnabled() {
  ui_->btnNext->setEnabled(!ui_->txtLoginId->text().isEmpty() &&
                           !ui_->txtLoginPass->text().isEmpty());
}

void ORBLoginWindowController::login() {
  // Enter can arrive while a field is empty even though Next is disabled, so the check is repeated
  // here.
  if (ui_->txtLoginId->text().isEmpty() || ui_->txtLoginPass->text().isEmpty()) return;
  asyncLogin();
}

void ORBLoginWindowController::asyncLogin() {
  // A second request while a login runs is ignored.
  if (m_bLoginIsBusy) return;
  m_bLoginIsBusy = true;
  // The flag is cleared for each new attempt, because an earlier close may have set it.
  m_bLoginCancellationPending->store(false);
  showProcessing(QStringLiteral("ログイン中"));

  const std::string loginId = str(ui_->txtLoginId->text());
  const std::string password = str(ui_->txtLoginPass->text());
  // The worker fills its own records; the shared ones change on the main thread afterwards.
  auto session = std::make_shared<LoginData>();
  // The worker saves a copy of the settings holding the new id and password, so the shared
  // LoginSettings is never changed off the main thread.
  auto saved = std::make_shared<LoginSettings>(loginSettings_ ? *loginSettings_ : LoginSettings());
  auto cancel = m_bLoginCancellationPending;
  AccountService& service = host_.service();
  runWindowJob(
      // bwLogin_DoWork
      [&service, session, saved, cancel, loginId, password] {
        int rc = AccountLogin::login(service, *session, loginId, password);
        // A failed login returns its code. A cancelled one returns before the id and password are
        // written. Otherwise the result is that of the save.
        if (rc != 0 || cancel->load()) return rc;
        saved->setUsername(loginId);
        saved->setPassword(password);
        return saved->save();
      },
      [this, session, saved](int rc) {
        // The shared records change only when both the login and the save succeeded.
        if (rc == 0) {
          if (loginData_) loginData_->set(*session);
          if (loginSettings_) *loginSettings_ = *saved;
        }
        bwLogin_RunWorkerCompleted(rc);
      });
}

void ORBLoginWindowController::bwLogin_RunWorkerCompleted(int rc) {
  m_iLoginErrorCode = rc;
  m_bLoginIsBusy = false;
  hideProcessing();
  // The provisional message is shown, its web page is opened, and the program exits.
  if (rc == AccountLogin::kProvisional) {
    host_.alerts().displayInfo(WindowParts::messageOf(rc));
    host_.webPages().open(WebPage::ProvisionalLogin);
    exitApplication();
    return;
  }
  if (rc != 0) {
    host_.alerts().displayError(rc);
    // Focus goes back to the password so it can be typed again.
    ui_->txtLoginPass->setFocus();
    return;
  }
  closeSelf(6, true);
}

void ORBLoginWindowController::openConnectionSettings() {
  openChild(new ORBConnectionSettingsWindowController(host_));
}

void ORBLoginWindowController::closeEvent(QCloseEvent* event) {
  // A login still running is not applied once the window has gone.
  if (m_bLoginIsBusy) m_bLoginCancellationPending->store(true);
  ORBWindowController::closeEvent(event);
}
