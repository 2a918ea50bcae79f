// Sign-in, the account's data, logout, quit and the work that runs for the signed-in account.
#include <memory>

#include "app/AlertQueue.h"
#include "app/DesktopNotifications.h"
#include "app/DesktopRunHost.h"
#include "app/JobRunner.h"
#include "app/ORBAppDelegate.h"
#include "app/PrintingAlertPresenter.h"
#include "app/QtMainThread.h"
#include "engine/SharedHistoryList.h"
#include "foundation/Error.h"
#include "localfiles/DamagedFile.h"
#include "platform/Timeouts.h"
#include "records/HistoryData.h"
#include "records/HistoryList.h"
#include "runs/AccountState.h"
#include "runs/ORBBackupManagement.h"
#include "runs/ORBRestoreManagement.h"
#include "runs/RunCancel.h"
#include "schedule/AutobackupTrigger.h"
#include "serviceclient/AccountService.h"
#include "serviceclient/SessionCheck.h"
#include "settings/BackupSettings.h"
#include "settings/LoginSettings.h"
#include "ui/NoticeFlow.h"
#include "ui/UploadFlow.h"

namespace {
// displayError shows the first code after missed autobackups are found. The others go to
// askInTurn, which shows Error::getErrorMessage for each before a logout or quit.
constexpr int kMissedAutobackup = 8022;
constexpr int kLogoutStopsBackup = 9008;
constexpr int kLogoutStopsRestore = 9009;
constexpr int kLogoutStopsUpload = 9015;
constexpr int kQuitStopsBackup = 9013;
constexpr int kQuitStopsRestore = 9014;
constexpr int kQuitStopsUpload = 9016;
const char* const kLogoutQuestion = "ログアウトしますか？";
}  // namespace

void ORBAppDelegate::checkLoginAsync(std::function<void(bool valid)> done) {
  // done always runs later, never inside this call: it is posted to the main thread when there is
  // no session, and otherwise runs as the completion given to runJob.
  const std::string sessionId = m_cLoginData.getSessionId().value_or("");
  if (sessionId.empty()) {
    env_.mainThread->post([done = std::move(done)] { done(false); });
    return;
  }
  // The stored credentials go along so SessionCheck can sign in again; when it does, it sets
  // signedInAgain and fills fresh with the new login.
  const std::string loginId = m_p_cLoginSettings ? m_p_cLoginSettings->getUsername() : "";
  const std::string password = m_p_cLoginSettings ? m_p_cLoginSettings->getPassword() : "";
  struct Result {
    bool valid = false;
    bool signedInAgain = false;
    LoginData fresh;
  };
  // Shared between the work and its completion, which are separate callables. The work's [=]
  // copies the strings and the service, so it reads none of the delegate's fields.
  auto result = std::make_shared<Result>();
  AccountService* service = env_.services.account;
  runJob(
      [=] {
        result->valid = SessionCheck::checkLogin(*service, sessionId, loginId, password,
                                                 result->fresh, result->signedInAgain);
      },
      [this, result, sessionId, done = std::move(done)] {
        // A session renewed for the session still held replaces it.
        if (result->signedInAgain && m_cLoginData.getSessionId().value_or("") == sessionId) {
          LoginData::copy(&m_cLoginData, &result->fresh);
          if (account_) account_->replaceLogin(result->fresh);
        }
        // done gets the check's answer even when the renewed login was discarded.
        done(result->valid);
      });
}

int ORBAppDelegate::loadAccount() {
  // The old trigger holds references into the account's records, so it is dropped before those
  // records load again.
  trigger_.reset();
  // The account object is made once and then loaded again at each login.
  if (!account_) {
    account_ = std::make_unique<AccountState>(env_.dataDir, *env_.mainThread, *env_.services.runs,
                                              *runHost_);
  }
  int rc = account_->load(m_cLoginData);
  // The damage notices and the flow binding run even when the load fails. Only the trigger waits
  // for success, so after a failed load trigger_ stays null and the tick does nothing.
  showDamageNotices();
  bindFlows();
  if (rc != Code::kOk) return rc;
  trigger_ = std::make_unique<AutobackupTrigger>(
      *env_.mainThread, *account_->backupSettings(), *account_->backupHistory(),
      *account_->backupManagement(), runHost_.get(), *env_.clock);
  return Code::kOk;
}

void ORBAppDelegate::showDamageNotices() {
  std::vector<std::string> texts =
      account_ ? account_->takeDamageNotices() : std::vector<std::string>();
  for (const DamagedFile::Notice& notice : DamagedFile::takeNotices()) {
    texts.push_back(DamagedFile::noticeText(notice));
  }
  for (const std::string& text : texts) env_.alerts->displayWarning(text);
}

int ORBAppDelegate::afterLogin() {
  BackupSettings* settings = account_ ? account_->backupSettings() : nullptr;
  // With initialised settings and a trigger, the history is adjusted for missed autobackups, and a
  // change shows one error and a desktop notice. Otherwise setup is marked pending and the first
  // input form opens; closedInputForm clears the flag later.
  if (settings && settings->checkInitializeCompleted() && trigger_) {
    bool changed = false;
    int rc = trigger_->adjustAutobackupHistory(changed);
    if (rc != Code::kOk) return rc;
    if (changed) {
      env_.alerts->displayError(kMissedAutobackup);
      notifications_->missedRuns();
    }
    setupPending_ = false;
  } else {
    setupPending_ = true;
    openForm(2);
  }
  // Runs in both cases, so notices and timers start while setup is still open.
  asyncLoadNotice();
  m_p_timerNotice.start();
  m_p_timerBackup.start();
  if (trigger_) trigger_->startMinuteWatch();
  PrintingAlertPresenter::printEvent("signed-in", "");
  return Code::kOk;
}

void ORBAppDelegate::tmrBackup_Tick() {
  if (trigger_) trigger_->tmrBackup_Tick();
}

void ORBAppDelegate::afterLogout() {
  // The timers stop first, so no notice poll or backup tick starts while the flows are unbound.
  m_p_timerNotice.stop();
  m_p_timerBackup.stop();
  notices_->afterLogout();
  uploads_->afterLogout();
  if (dropWindow_) dropWindow_->hide();
  // Clearing both fields makes savedCredentials false from here on.
  if (m_p_cLoginSettings) {
    m_p_cLoginSettings->setUsername("");
    m_p_cLoginSettings->setPassword("");
    m_p_cLoginSettings->save();  // a failed save only keeps the old sign-in
  }
}

void ORBAppDelegate::openLoginFormNotReLogin() {
  // afterLogout clears the stored credentials, so a login form opened here always asks for them
  // again.
  afterLogout();
  if (isBackuping()) cancelAutobackup();
  if (isRestoring()) cancelRestore();
  // With the session id gone, a later checkLoginAsync answers false without asking the service.
  m_cLoginData.removeAll();
  openForm(1);
}

bool ORBAppDelegate::isBackuping() {
  if (!account_ || !account_->backupHistory() || !account_->backupManagement()) return false;
  ORBBackupManagement& management = *account_->backupManagement();
  bool running = false;
  account_->backupHistory()->read([&](const HistoryList& list) {
    for (std::int32_t i = 0; i < list.getHistoryDataCount() && !running; ++i) {
      const std::string& id = list.getHistoryData(i)->getClientAutobackupId();
      // An entry counts as running when it has an autobackup id and checkExecBackup reports
      // anything other than '0'. The loop stops at the first such entry.
      running = !id.empty() && management.checkExecBackup(id) != '0';
    }
  });
  return running;
}

bool ORBAppDelegate::isRestoring() {
  if (!account_ || !account_->restoreManagement()) return false;
  ORBRestoreManagement& management = *account_->restoreManagement();
  for (std::int32_t i = 0; i < management.getControllerCount(); ++i) {
    const std::string& id = management.getController(i)->getClientId();
    if (!id.empty() && management.checkExecRestore(id) != '0') return true;
  }
  return false;
}

std::vector<std::string> ORBAppDelegate::cancelRunningBackups() {
  // The timer and trigger stop first, so no new autobackup starts between the scan and the
  // cancels.
  m_p_timerBackup.stop();
  if (trigger_) trigger_->cancelAutobackup();
  std::vector<std::string> ids;
  if (!account_ || !account_->backupHistory() || !account_->backupManagement()) return ids;
  ORBBackupManagement& management = *account_->backupManagement();
  account_->backupHistory()->read([&](const HistoryList& list) {
    for (std::int32_t i = 0; i < list.getHistoryDataCount(); ++i) {
      const std::string& id = list.getHistoryData(i)->getClientAutobackupId();
      if (!id.empty() && management.checkExecBackup(id) != '0') ids.push_back(id);
    }
  });
  // Cancelled after the read callback has returned, not inside it. The ids are returned so the
  // caller can wait on them.
  for (const std::string& id : ids) management.cancelBackup(id);
  return ids;
}

std::vector<std::string> ORBAppDelegate::cancelRunningRestores() {
  std::vector<std::string> ids;
  if (!account_ || !account_->restoreManagement()) return ids;
  ORBRestoreManagement& management = *account_->restoreManagement();
  for (std::int32_t i = 0; i < management.getControllerCount(); ++i) {
    const RunController* run = management.getController(i);
    // Unlike isRestoring, this leaves out controllers whose mode is '0'.
    if (run->getMode() != '0' && !run->getClientId().empty() &&
        management.checkExecRestore(run->getClientId()) != '0') {
      ids.push_back(run->getClientId());
    }
  }
  for (const std::string& id : ids) management.cancelRestore(id);
  return ids;
}

// On the main thread only the requests are made: the runs end on their own, and nothing here
// waits for them (runLogout waits, on its worker).
void ORBAppDelegate::cancelAutobackup() { cancelRunningBackups(); }

void ORBAppDelegate::cancelRestore() { cancelRunningRestores(); }

// codes is taken by value and loses its first code on each turn. Example: {9008, 9015} shows two
// warnings in that order; a no on the first answers false and the second is never shown. An empty
// list answers true at once, inside this call.
void ORBAppDelegate::askInTurn(std::vector<int> codes, std::function<void(bool)> answer) {
  if (codes.empty()) {
    answer(true);
    return;
  }
  const int code = codes.front();
  codes.erase(codes.begin());
  // A code that has no message shows an empty text.
  const char* text = Error::getErrorMessage(code);
  env_.alerts->displayWarningConfirmDefaultNo(
      text ? text : "", [this, codes = std::move(codes), answer = std::move(answer)](bool yes) {
        if (!yes) {
          answer(false);
          return;
        }
        askInTurn(codes, answer);
      });
}

void ORBAppDelegate::confirmLogout(std::function<void(bool confirmed)> answer) {
  std::vector<int> codes;
  if (isBackuping()) codes.push_back(kLogoutStopsBackup);
  if (isRestoring()) codes.push_back(kLogoutStopsRestore);
  if (isUploading()) codes.push_back(kLogoutStopsUpload);
  // With nothing running, one plain question is asked; otherwise only the warnings appear, each
  // defaulting to no.
  if (codes.empty()) {
    env_.alerts->displayConfirm(kLogoutQuestion, std::move(answer));
    return;
  }
  askInTurn(std::move(codes), std::move(answer));
}

void ORBAppDelegate::runLogout(std::function<void()> done) {
  MainThread* main = env_.mainThread;
  // The environment's sleeper is used if one is set, and Sleeper::process() otherwise. The session
  // id is copied now, so the work does not read it from m_cLoginData.
  Sleeper* sleeper = env_.sleeper ? env_.sleeper : &Sleeper::process();
  AccountService* service = env_.services.account;
  const std::string sessionId = m_cLoginData.getSessionId().value_or("");
  runJob(
      [this, main, sleeper, service, sessionId] {
        // Backups are cancelled and waited on before restores. Each call gets a cancel step that
        // returns the ids and a test of whether one id still runs, and it polls with the sleeper.
        RunCancel::cancelAndWait(
            *main, [this] { return cancelRunningBackups(); },
            [this](const std::string& id) {
              return account_ && account_->backupManagement() &&
                     account_->backupManagement()->checkExecBackup(id) != '0';
            },
            *sleeper);
        RunCancel::cancelAndWait(
            *main, [this] { return cancelRunningRestores(); },
            [this](const std::string& id) {
              return account_ && account_->restoreManagement() &&
                     account_->restoreManagement()->checkExecRestore(id) != '0';
            },
            *sleeper);
        if (!sessionId.empty()) service->logout(sessionId);  // its result does not matter
        // The login data is cleared through the main thread, not by the work itself, after the
        // service logout.
        main->invoke([this] { m_cLoginData.removeAll(); });
      },
      [this, done = std::move(done)] {
        // The normal icon and done come only after the whole work has finished.
        dispNormalIcon();
        if (done) done();
      });
}

void ORBAppDelegate::tsmExit_Click() {
  std::vector<int> codes;
  if (isBackuping()) codes.push_back(kQuitStopsBackup);
  if (isRestoring()) codes.push_back(kQuitStopsRestore);
  if (isUploading()) codes.push_back(kQuitStopsUpload);
  // With nothing running the list is empty and askInTurn answers yes at once, so quitting needs no
  // confirmation.
  askInTurn(std::move(codes), [this](bool yes) {
    if (yes) exitApplication();
  });
}
