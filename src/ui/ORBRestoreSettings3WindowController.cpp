/*
 * Collects a destination folder and a confirmation, then runs the restore as a chain of callbacks.
 * The chain checks the login, fetches the list of files to restore in a job, and asks about files
 * missing on this PC. It then writes a history record and its detail list in a second job, and
 * finally hands the record and the list to the restore manager. Each callback holds a QPointer and
 * returns at once when the window is gone or closing. The file list sits in a shared_ptr to a
 * unique_ptr so the jobs, their completions and the download question can all reach it. It is
 * moved out only at execRestore.
 */
#include "ui/ORBRestoreSettings3WindowController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/SharedHistoryList.h"
#include "foundation/Common.h"
#include "foundation/DateText.h"
#include "history/Local.h"
#include "records/BackupFileData.h"
#include "records/BackupFileList.h"
#include "records/HistoryData.h"
#include "records/HistoryList.h"
#include "records/LoginData.h"
#include "runs/ORBRestoreManagement.h"
#include "serviceclient/AccountService.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"
#include "ui/FolderChooser.h"

namespace {

// Form ids for closeWith: kRestoreState once a run has started, kLogin when the login check fails.
constexpr int kRestoreState = 4;
constexpr int kLogin = 5;
// Shown when the shared history, the restore manager or the account id is missing at start.
constexpr int kBadArgument = 1001;

// Null entries are skipped. Any entry whose getTarget() tests false counts as missing here and
// triggers the download question.
bool anyMissing(const BackupFileList& list) {
  for (std::int32_t i = 0; i < list.getBackupFileDataCount(); ++i) {
    const BackupFileData* f = list.getBackupFileData(i);
    if (f && !f->getTarget()) return true;
  }
  return false;
}

}  // namespace

ORBRestoreSettings3WindowController::ORBRestoreSettings3WindowController(
    AppHost& host, std::string fileId, std::string filePath, bool folder, std::string targetDate,
    QWidget* parent)
    : RestoreWizardStep(host, true, parent),
      fileId_(std::move(fileId)),
      filePath_(std::move(filePath)),
      folder_(folder),
      targetDate_(std::move(targetDate)) {
  setObjectName(QStringLiteral("ORBRestoreSettings3Window"));
  QVBoxLayout* body =
      build(QStringLiteral("復元先"),
            QStringLiteral("復元先のフォルダを選択して、「復元する」を押してください。"
                           "同じ名前のファイルは置き換えられます。"),
            QStringLiteral("復元する"), true);
  // The date uses the same text form as the items in step 2's list.
  auto* summary = new QLabel(QStringLiteral("復元元：%1\n復元時点：%2")
                                 .arg(QString::fromStdString(filePath_),
                                      QString::fromStdString(DateText::convDatetimeToDatetimestr(
                                          targetDate_, "22", " 時点"))),
                             this);
  summary->setObjectName(QStringLiteral("lblSource"));
  summary->setWordWrap(true);
  body->addWidget(summary);
  auto* row = new QHBoxLayout();
  auto* caption = new QLabel(QStringLiteral("復元先"), this);
  destinationLabel_ = new QLabel(QStringLiteral("（未選択）"), this);
  destinationLabel_->setObjectName(QStringLiteral("lblDestination"));
  destinationLabel_->setWordWrap(true);
  // Selectable text lets the user copy the chosen path.
  destinationLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                             Qt::TextSelectableByKeyboard);
  caption->setBuddy(destinationLabel_);
  auto* choose = new QPushButton(QStringLiteral("フォルダを選択..."), this);
  choose->setObjectName(QStringLiteral("btnSelectFolder"));
  // Keeps the folder button from taking over Enter as the default button.
  choose->setAutoDefault(false);
  row->addWidget(caption);
  row->addWidget(destinationLabel_, 1);
  row->addWidget(choose);
  body->addLayout(row);
  body->addStretch(1);
  connect(choose, &QPushButton::clicked, this, &ORBRestoreSettings3WindowController::chooseFolder);
  connect(next_, &QPushButton::clicked, this, &ORBRestoreSettings3WindowController::confirm);
}

ORBRestoreSettings3WindowController::~ORBRestoreSettings3WindowController() = default;

void ORBRestoreSettings3WindowController::chooseFolder() {
  // The chooser's callback can come after this window is destroyed, so it reaches the window only
  // through this guard.
  QPointer<ORBRestoreSettings3WindowController> self(this);
  host_.folderChooser().chooseFolder(this, [self](const std::string& path) {
    // An empty path leaves the earlier destination and the Next state as they were.
    if (!self || self->isClosing() || path.empty()) return;
    self->destination_ = path;
    self->destinationLabel_->setText(QString::fromStdString(path));
    // Next becomes usable only once a destination exists.
    self->next_->setEnabled(true);
    self->next_->setFocus();
  });
}

void ORBRestoreSettings3WindowController::confirm() {
  // Ignores clicks with no destination, and clicks while a step is still processing, so a second
  // run cannot begin.
  if (destination_.empty() || isProcessing()) return;
  QPointer<ORBRestoreSettings3WindowController> self(this);
  host_.alerts().displayWarningConfirm("復元を実行してよろしいですか？（MWPCE022）",
                                       [self](bool yes) {
                                         if (yes && self && !self->isClosing())
                                           self->loadFileList();
                                       });
}

void ORBRestoreSettings3WindowController::loadFileList() {
  // The indicator stays up through the login check, the file list and the missing-file question.
  // Each error path hides it, and so does start.
  showProcessing(QStringLiteral("処理中"));
  QPointer<ORBRestoreSettings3WindowController> self(this);
  host_.checkLoginAsync([self](bool valid) {
    if (!self || self->isClosing()) return;
    if (!valid) {
      self->closeWith(kLogin);
      return;
    }
    // Holder shared by the job that fills it, its completion, the question's callback and start.
    auto files =
        std::make_shared<std::unique_ptr<BackupFileList>>(std::make_unique<BackupFileList>());
    auto code = std::make_shared<int>(0);
    // Copies are taken so the job reads none of the window's members.
    AppHost* host = &self->host_;
    const std::string session = self->sessionId();
    const std::string fileId = self->fileId_;
    const std::string targetDate = self->targetDate_;
    const std::string destination = self->destination_;
    self->host_.runJob(
        [host, session, fileId, targetDate, destination, files, code] {
          *code =
              host->service().getRestoreFileList(**files, session, fileId, targetDate, destination);
        },
        [self, files, code] {
          if (!self || self->isClosing()) return;
          // On failure the window stays open with its destination, so confirming again retries the
          // whole chain.
          if (*code != 0) {
            self->hideProcessing();
            self->host_.alerts().displayError(*code);
            return;
          }
          // With nothing missing, the run starts at once and downloads nothing.
          if (!anyMissing(**files)) {
            self->start(files, false);
            return;
          }
          self->host_.alerts().displayWarningConfirm(
              "復元するファイルの中に、このパソコンに存在しないファイルが含まれています。\n"
              "ダウンロードしてよろしいですか？(MWPCE023)",
              [self, files](bool yes) {
                // Answering "no" still starts the run, with downloadMissing false.
                if (self && !self->isClosing()) self->start(files, yes);
              });
        });
  });
}

void ORBRestoreSettings3WindowController::start(
    std::shared_ptr<std::unique_ptr<BackupFileList>> files, bool downloadMissing) {
  SharedHistoryList* history = restoreHistory_;
  const std::string accountId =
      loginData_ && loginData_->getAccountId() ? *loginData_->getAccountId() : std::string();
  // Without any of these three the run cannot be recorded or started. The indicator is hidden and
  // kBadArgument is shown.
  if (!history || !restoreManagement_ || accountId.empty()) {
    hideProcessing();
    host_.alerts().displayError(kBadArgument);
    return;
  }
  auto entry = std::make_shared<HistoryData>();
  entry->setStartAt(Common::getNowDate());
  entry->setFromFolder(filePath_);
  entry->setFromFileId(fileId_);
  entry->setFromFolderFlg(folder_ ? '1' : '0');
  entry->setToFolder(destination_);
  entry->setStatus('0');
  // Exec mode '2' matches the mode passed to execRestore below.
  entry->setExecMode('2');
  entry->setTargetDate(targetDate_);
  entry->setNotExistDownloadFlg(downloadMissing);
  std::string id;
  // The generated id is stored on the record. It also names the detail list and is the key used to
  // find the record again after the update.
  entry->makeClientRestoreId(id);
  entry->setClientRestoreId(id);

  auto code = std::make_shared<int>(0);
  const std::string dataDir = host_.dataDir();
  QPointer<ORBRestoreSettings3WindowController> self(this);
  // The record and its detail list are on disk before the run starts.
  host_.runJob(
      [history, entry, files, code, dataDir, accountId, id] {
        *code = history->update(
            [&](HistoryList& list) { list.addHistoryData(*entry, HistoryList::kAtHead); });
        // The detail list is saved only if the record was added to the history.
        if (*code == 0) {
          *code = Local::saveRestoreHistoryDetailList(**files, dataDir, accountId, id);
        }
      },
      [self, history, files, code, id] {
        if (!self || self->isClosing()) return;
        self->hideProcessing();
        if (*code != 0) {
          self->host_.alerts().displayError(*code);
          return;
        }
        // The record is looked up again by its client restore id in the shared history, not taken
        // from entry. A failed lookup passes null on.
        HistoryData* record = nullptr;
        history->read([&](const HistoryList& list) {
          record = list.getHistoryData(HistoryList::kByClientRestoreId, id);
        });
        // This moves the list out of the shared holder, which is left holding nothing.
        const int rc = self->restoreManagement_->execRestore(record, std::move(*files), '2');
        // On failure the window stays open. The history record and the detail list written above
        // remain on disk.
        if (rc != 0) {
          self->host_.alerts().displayError(rc);
          return;
        }
        self->closeWith(kRestoreState);
      });
}
