// The window routing of ORBAppDelegate: opening and closing the top-level windows by form id
// and the closing reports.
#include "app/AlertQueue.h"
#include "app/ORBAppDelegate.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "runs/AccountState.h"
#include "settings/BackupSettings.h"
#include "settings/LoginSettings.h"
#include "ui/ORBExWindowController.h"
#include "ui/ORBUploadInputWindowController.h"
#include "ui/UploadFlow.h"

namespace {

// Each window kind once. openForm walks it to close all but the named one, and its size must match
// kWindowKindCount.
constexpr WindowKind kAllKinds[kWindowKindCount] = {WindowKind::Login,
                                                    WindowKind::ToFolderInput,
                                                    WindowKind::FromFolderInput,
                                                    WindowKind::BackupTimingInput,
                                                    WindowKind::Top,
                                                    WindowKind::ConnectionSettings,
                                                    WindowKind::UploadInput};

// The window a form id names; false for 5, 6 and ids that name none.
bool kindOf(int formId, WindowKind& kind) {
  // Ids 5 and 6, and any other unlisted id, fall to default, so openForm closes every window and
  // opens none for them.
  switch (formId) {
    case 1:
      kind = WindowKind::Login;
      return true;
    case 2:
      kind = WindowKind::ToFolderInput;
      return true;
    case 3:
      kind = WindowKind::Top;
      return true;
    case 4:
      kind = WindowKind::ConnectionSettings;
      return true;
    case 7:
      kind = WindowKind::UploadInput;
      return true;
    case 8:
      kind = WindowKind::FromFolderInput;
      return true;
    case 9:
      kind = WindowKind::BackupTimingInput;
      return true;
    default:
      return false;
  }
}

// The enum value is the index into windows_, which holds one guarded pointer per kind.
std::size_t slot(WindowKind kind) { return static_cast<std::size_t>(kind); }

}  // namespace

ORBWindowController* ORBAppDelegate::window(WindowKind kind) const {
  return windows_[slot(kind)].data();
}

// Example: openForm(3) closes every window except Top, then activates Top if it is open or creates
// it. openForm(6) only closes all.
void ORBAppDelegate::openForm(int formId) {
  WindowKind named{};
  const bool opens = kindOf(formId, named);
  for (WindowKind kind : kAllKinds) {
    if (!opens || kind != named) closeForm(kind);
  }
  if (opens) openWindow(named);
}

void ORBAppDelegate::closeForm(WindowKind kind) {
  // The QPointer copy is null when the window was never opened or has already been destroyed, so
  // nothing is closed twice.
  QPointer<ORBWindowController> held = windows_[slot(kind)];
  if (!held) return;
  // Dropped first: its closing report then finds it gone and asks for nothing.
  windows_[slot(kind)] = nullptr;
  held->closeSelf();
}

void ORBAppDelegate::openWindow(WindowKind kind) {
  if (ORBWindowController* open = windows_[slot(kind)]) {
    open->activateSelf();
    return;
  }
  // The factory returns null for a kind it cannot build; the slot then stays empty and the call
  // only logs.
  ORBWindowController* created = env_.windows->create(kind, *this);
  if (!created) {
    Log::writeErrorLog("ORBAppDelegate", "openWindow", __LINE__, "window not in this build");
    return;
  }
  // Stored before the closed event is bound, so this window's own closing report finds it in its
  // slot and is acted on.
  windows_[slot(kind)] = created;
  created->setClosedEvent([this, kind](ORBWindowController& w) { closed(kind, w); });
  // Each new window opens where the last window reported closing.
  created->setLocation(m_pointLocation);
  handOverRecords(kind, *created);
  created->showSelf();
}

void ORBAppDelegate::handOverRecords(WindowKind kind, ORBWindowController& w) {
  w.setLoginData(&m_cLoginData);
  w.setConnectSettings(env_.services.connect);
  w.setClientData(env_.services.client);
  // The login window gets only the login records and never the account's, which may not exist yet.
  if (kind == WindowKind::Login) {
    w.setLoginSettings(m_p_cLoginSettings.get());
    return;
  }
  if (account_) {
    w.setBackupSettings(account_->backupSettings());
    w.setWidgetSettings(account_->widgetSettings());
    w.setNoticeSettings(account_->noticeSettings());
    // The upload window gets the upload flow's tag in place of the history lists. The casts skip
    // these extra records if the window is not of the expected class.
    if (kind == WindowKind::UploadInput) {
      if (auto* upload = qobject_cast<ORBUploadInputWindowController*>(&w))
        upload->setTag(uploads_->tag());
    } else {
      w.setBackupHistoryList(account_->backupHistory());
      w.setRestoreHistoryList(account_->restoreHistory());
    }
    if (kind == WindowKind::Top) {
      if (auto* ex = qobject_cast<ORBExWindowController*>(&w)) {
        ex->setBackupManagement(account_->backupManagement());
        ex->setRestoreManagement(account_->restoreManagement());
      }
    }
  }
}

void ORBAppDelegate::closed(WindowKind kind, ORBWindowController& w) {
  // Reports of windows that closeForm has closed, or that are no longer in their slot, end here
  // without routing.
  if (windows_[slot(kind)] != &w) return;  // closed by the routing: nothing follows
  m_pointLocation = w.getLocation();
  // The form id is read before the slot is cleared; the handlers below use it to choose where to
  // go next.
  const int formId = w.getOpenFormId();
  windows_[slot(kind)] = nullptr;
  switch (kind) {
    case WindowKind::Login:
      closedLoginForm(formId);
      break;
    case WindowKind::ToFolderInput:
    case WindowKind::FromFolderInput:
    case WindowKind::BackupTimingInput:
      closedInputForm(formId);
      break;
    case WindowKind::Top:
      closedTopForm(formId);
      break;
    case WindowKind::ConnectionSettings:
      closedConnectSettingsForm();
      break;
    case WindowKind::UploadInput:
      uploads_->closedUploadInputForm(static_cast<ORBUploadInputWindowController&>(w), formId);
      break;
  }
}

void ORBAppDelegate::closedLoginForm(int formId) {
  checkLoginAsync([this, formId](bool valid) {
    if (!valid) {
      // With stored credentials the login form opens again, and openLoginFormNotReLogin also
      // clears those credentials through afterLogout. With none stored, only the logout cleanup
      // runs and no window opens.
      if (savedCredentials()) {
        openLoginFormNotReLogin();
      } else {
        afterLogout();
      }
      return;
    }
    int rc = loadAccount();
    if (rc != Code::kOk) {
      env_.alerts->displayError(rc);
      return;
    }
    // The account loads on every valid close, but only form id 6 goes on to afterLogin with its
    // timers and setup check.
    if (formId != 6) return;
    rc = afterLogin();
    if (rc != Code::kOk) env_.alerts->displayError(rc);
  });
}

void ORBAppDelegate::closedInputForm(int formId) {
  switch (formId) {
    // Id 6 finishes a pending first setup once the backup settings report initialisation complete,
    // then opens Top either way.
    case 6:
      if (setupPending_ && account_ && account_->backupSettings() &&
          account_->backupSettings()->checkInitializeCompleted()) {
        setupPending_ = false;
        updateAutostartEntry(true);
      }
      openForm(3);
      break;
    // Ids 10, 11 and 12 step to forms 2, 8 and 9, the folder and timing input windows; any other
    // id opens nothing.
    case 10:
      openForm(2);
      break;
    case 11:
      openForm(8);
      break;
    case 12:
      openForm(9);
      break;
    default:
      break;
  }
}

void ORBAppDelegate::closedTopForm(int formId) {
  // Id 6 reopens Top and id 5 goes straight to the login form. Any other id rechecks the session
  // and opens the login form only if the session is no longer valid.
  if (formId == 6) {
    openForm(3);
    return;
  }
  if (formId == 5) {
    openLoginFormNotReLogin();
    return;
  }
  checkLoginAsync([this](bool valid) {
    if (!valid) openLoginFormNotReLogin();
  });
}

void ORBAppDelegate::closedConnectSettingsForm() {
  // Same invalid-session handling as closedLoginForm, but nothing is loaded when the session is
  // valid.
  checkLoginAsync([this](bool valid) {
    if (valid) return;
    if (savedCredentials()) {
      openLoginFormNotReLogin();
    } else {
      afterLogout();
    }
  });
}

bool ORBAppDelegate::savedCredentials() const {
  // Both the stored username and the stored password must be non-empty.
  return m_p_cLoginSettings && !m_p_cLoginSettings->getUsername().empty() &&
         !m_p_cLoginSettings->getPassword().empty();
}

void ORBAppDelegate::tsmSettings_Click() {
  checkLoginAsync([this](bool valid) {
    if (!valid) {
      openLoginFormNotReLogin();
      return;
    }
    BackupSettings* settings = account_ ? account_->backupSettings() : nullptr;
    // A valid session opens Top once the backup settings are initialised, and otherwise form 2,
    // the first setup input.
    openForm(settings && settings->checkInitializeCompleted() ? 3 : 2);
  });
}
