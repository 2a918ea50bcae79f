/*
 * Builds and tears down everything a front end holds for one account. load first empties the state
 * and copies the login. It then creates the settings, the notice list, the history store, both
 * shared histories and both run managers in a fixed order, and wires the managers to pointers into
 * this object's own members. loaded() turns true only once the last manager exists. unload
 * destroys in dependency order, so running controllers stop before the lists and store they write
 * to go away. Damaged-file notices gathered during load queue up until takeDamageNotices hands
 * them out.
 */
#include "runs/AccountState.h"

#include "engine/LocalRunHistoryStore.h"
#include "engine/SharedHistoryList.h"
#include "foundation/Error.h"
#include "history/Local.h"
#include "localfiles/DamagedFile.h"
#include "records/HistoryList.h"
#include "runs/ORBBackupManagement.h"
#include "runs/ORBRestoreManagement.h"
#include "serviceclient/ServiceConfig.h"
#include "settings/BackupSettings.h"
#include "settings/NoticeList.h"
#include "settings/NoticeSettings.h"
#include "settings/WidgetSettings.h"

AccountState::AccountState(std::string dataDir, MainThread& mainThread,
                           AutobackupService& runService, RunHost& host, RunProgress* progress)
    : dataDir_(std::move(dataDir)),
      mainThread_(mainThread),
      runService_(runService),
      host_(host),
      progress_(progress) {}

// Destruction runs unload, so the managers' runs end before the members they use are destroyed.
AccountState::~AccountState() { unload(); }

const std::string& AccountState::sessionId() const {
  static const std::string kEmpty;
  // Returns a static empty string when the login has no session, so callers always get a valid
  // reference.
  return login_.getSessionId() ? *login_.getSessionId() : kEmpty;
}

void AccountState::unload() {
  // The managers cancel and wait for their runs, which still write to the lists and the store.
  backupManagement_.reset();
  restoreManagement_.reset();
  // The shared histories go before the lists they wrap, and the store goes after both, since the
  // histories' save callbacks call into it.
  backupHistory_.reset();
  restoreHistory_.reset();
  backupList_.reset();
  restoreList_.reset();
  store_.reset();
  noticeList_.reset();
  noticeSettings_.reset();
  widgetSettings_.reset();
  backupSettings_.reset();
  accountId_.clear();
}

int AccountState::load(const LoginData& login) {
  const int rc = loadAll(login);
  // Notices are collected whether or not loading succeeded.
  for (const DamagedFile::Notice& notice : DamagedFile::takeNotices()) {
    damageNotices_.push_back(DamagedFile::noticeText(notice));
  }
  return rc;
}

std::vector<std::string> AccountState::takeDamageNotices() {
  std::vector<std::string> out;
  // Swapping leaves the queue empty, so each notice is handed out once.
  out.swap(damageNotices_);
  return out;
}

int AccountState::loadAll(const LoginData& login) {
  // Everything of a previous account is dropped first, including its runs.
  unload();
  if (!login.getAccountId()) return Code::kBadArgument;
  LoginData::copy(&login_, &login);
  accountId_ = *login.getAccountId();

  int rc = loadSettings(backupSettings_);
  if (rc == Code::kOk) rc = loadSettings(widgetSettings_);
  if (rc == Code::kOk) rc = loadSettings(noticeSettings_);
  if (rc != Code::kOk) return rc;
  noticeList_ = std::make_unique<NoticeList>(accountId_, dataDir_);
  noticeList_->load();  // unread notices are the worst a damaged file causes

  // The store must exist before loadHistory, whose save callbacks capture this pointer.
  store_ = std::make_unique<LocalRunHistoryStore>(dataDir_, accountId_);
  rc = loadHistory(true);
  if (rc != Code::kOk) return rc;
  rc = loadHistory(false);
  if (rc != Code::kOk) return rc;

  backupManagement_ =
      std::make_unique<ORBBackupManagement>(mainThread_, runService_, *store_, &host_, progress_);
  // The managers keep the address of login_ rather than a copy.
  backupManagement_->setLoginData(&login_);
  backupManagement_->setParallelRequests(ServiceConfig::active().parallelRequests);
  backupManagement_->setBackupSettings(backupSettings_.get());
  backupManagement_->setBackupHistoryList(backupHistory_.get());
  restoreManagement_ =
      std::make_unique<ORBRestoreManagement>(mainThread_, runService_, *store_, &host_, progress_);
  restoreManagement_->setLoginData(&login_);
  restoreManagement_->setParallelRequests(ServiceConfig::active().parallelRequests);
  restoreManagement_->setRestoreHistoryList(restoreHistory_.get());
  return Code::kOk;
}

template <typename Settings>
int AccountState::loadSettings(std::unique_ptr<Settings>& out) {
  auto settings = std::make_unique<Settings>(accountId_, dataDir_);
  const int rc = settings->load();
  // On failure the new object is discarded and `out` stays null.
  if (rc == Code::kOk) out = std::move(settings);
  return rc;
}

int AccountState::loadHistory(bool backup) {
  auto list = std::make_unique<HistoryList>();
  const int rc = backup ? Local::getBackupHistoryList(*list, dataDir_, accountId_, -1, -1)
                        : Local::getRestoreHistoryList(*list, dataDir_, accountId_, -1, -1);
  if (rc != Code::kOk) return rc;
  LocalRunHistoryStore* store = store_.get();
  // The same mutex as anyone else sharing this account's list in this process.
  std::mutex& mutex = Local::historyListMutex(
      dataDir_, accountId_, backup ? Local::Kind::kBackup : Local::Kind::kRestore);
  if (backup) {
    // The shared history refers to *list. Moving the unique_ptr into the member afterwards keeps
    // the same object, so that reference stays valid.
    backupHistory_ = std::make_unique<SharedHistoryList>(
        *list, [store](const HistoryList& l) { return store->saveBackupHistoryList(l); }, mutex);
    backupList_ = std::move(list);
  } else {
    restoreHistory_ = std::make_unique<SharedHistoryList>(
        *list, [store](const HistoryList& l) { return store->saveRestoreHistoryList(l); }, mutex);
    restoreList_ = std::move(list);
  }
  return Code::kOk;
}

int AccountState::replaceLogin(const LoginData& fresh) {
  if (fresh.getAccountId() != login_.getAccountId()) return Code::kBadArgument;
  // Copies in place rather than replacing login_, so the managers, which hold &login_, read the
  // new session without re-binding.
  LoginData::copy(&login_, &fresh);
  return Code::kOk;
}
