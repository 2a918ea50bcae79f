/*
 * First step of the restore wizard. It opens the tree chooser as a child window and takes the
 * chosen file id back in childClosed. It then fetches that node's detail in a job, to get its path
 * and whether it is a folder. On Next it fetches the node's restore points and opens step 2 with
 * them. fileId_ is set the moment a node is chosen. The detail's completion compares it, so only
 * the latest choice can update the window.
 */
#include "ui/ORBRestoreSettingsWindowController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "records/FileData.h"
#include "records/RestorePointList.h"
#include "serviceclient/AccountService.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"
#include "ui/ORBRestoreSettings2WindowController.h"
#include "ui/ORBRestoreSettings4WindowController.h"

namespace {
// Replaces a successful result that has no restore points, so the empty case is shown as an error.
constexpr int kNoRestorePoint = 8007;
}

ORBRestoreSettingsWindowController::ORBRestoreSettingsWindowController(AppHost& host,
                                                                       QWidget* parent)
    : RestoreWizardStep(host, false, parent) {
  setObjectName(QStringLiteral("ORBRestoreSettingsWindow"));
  QVBoxLayout* body =
      build(QStringLiteral("復元"),
            QStringLiteral(
                "復元するファイルまたはフォルダを、自動バックアップの中から選択してください。"),
            QStringLiteral("次へ"), false);
  auto* row = new QHBoxLayout();
  auto* caption = new QLabel(QStringLiteral("復元元"), this);
  path_ = new QLabel(QStringLiteral("（未選択）"), this);
  path_->setObjectName(QStringLiteral("lblSourcePath"));
  path_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  path_->setWordWrap(true);
  caption->setBuddy(path_);
  auto* choose = new QPushButton(QStringLiteral("選択..."), this);
  choose->setObjectName(QStringLiteral("btnSelectSource"));
  choose->setAutoDefault(false);
  row->addWidget(caption);
  row->addWidget(path_, 1);
  row->addWidget(choose);
  body->addLayout(row);
  body->addStretch(1);
  connect(choose, &QPushButton::clicked, this, &ORBRestoreSettingsWindowController::openChooser);
  connect(next_, &QPushButton::clicked, this,
          &ORBRestoreSettingsWindowController::loadRestorePoints);
}

void ORBRestoreSettingsWindowController::openChooser() {
  // The chooser reports back through childClosed once it closes.
  auto* chooser = new ORBRestoreSettings4WindowController(host_);
  openChild(chooser);
}

// Only the chooser's close is handled. An empty id, as after going back, keeps the current source.
void ORBRestoreSettingsWindowController::childClosed(ORBWindowController& child) {
  if (auto* chooser = qobject_cast<ORBRestoreSettings4WindowController*>(&child)) {
    if (!chooser->getChosenFileId().empty()) setSource(chooser->getChosenFileId());
  }
}

void ORBRestoreSettingsWindowController::setSource(const std::string& fileId) {
  // The old path is cleared and Next disabled until the new detail arrives.
  fileId_ = fileId;
  filePath_.clear();
  next_->setEnabled(false);
  showProcessing(QStringLiteral("処理中"));
  struct Detail {
    FileData file;
    int code = 0;
  };
  auto result = std::make_shared<Detail>();
  const std::string session = sessionId();
  AppHost* host = &host_;
  QPointer<ORBRestoreSettingsWindowController> self(this);
  host_.runJob(
      [host, session, fileId, result] {
        result->code = host->service().getFileDetail(result->file, session, fileId);
      },
      [self, result, fileId] {
        // If another node was chosen while this fetch ran, fileId_ no longer matches and this
        // result is dropped.
        if (!self || self->isClosing() || self->fileId_ != fileId) return;
        self->hideProcessing();
        if (result->code != 0) {
          // The id is cleared, so loadRestorePoints does nothing until a source is chosen again.
          self->fileId_.clear();
          self->path_->setText(QStringLiteral("（未選択）"));
          self->host_.alerts().displayError(result->code);
          return;
        }
        const FileData& f = result->file;
        self->filePath_ = f.getFilePath();
        // Either marker makes the source a folder, the same test the chooser applies.
        self->folder_ = f.getType() == '1' || f.getFolderFlg() == '1';
        self->path_->setText(QString::fromStdString(self->filePath_));
        self->next_->setEnabled(true);
        self->next_->setFocus();
      });
}

void ORBRestoreSettingsWindowController::loadRestorePoints() {
  // Without a source there is nothing to fetch.
  if (fileId_.empty()) return;
  showProcessing(QStringLiteral("処理中"));
  struct Points {
    std::unique_ptr<RestorePointList> list = std::make_unique<RestorePointList>();
    int code = 0;
  };
  auto result = std::make_shared<Points>();
  const std::string session = sessionId();
  const std::string fileId = fileId_;
  AppHost* host = &host_;
  QPointer<ORBRestoreSettingsWindowController> self(this);
  host_.runJob(
      [host, session, fileId, result] {
        result->code = host->service().getRestorePointList(*result->list, session, fileId);
        // The empty check runs only after a successful fetch, so a fetch error keeps its own code.
        if (result->code == 0 && result->list->getRestorePointDataCount() == 0) {
          TESSARA_LOG_ERROR("loadRestorePoints", kNoRestorePoint);
          result->code = kNoRestorePoint;
        }
      },
      [self, result] {
        if (!self || self->isClosing()) return;
        self->hideProcessing();
        if (result->code != 0) {
          self->host_.alerts().displayError(result->code);
          return;
        }
        // Ownership of the list passes to step 2, together with the source's id, path and folder
        // flag.
        auto* step2 = new ORBRestoreSettings2WindowController(
            self->host_, self->fileId_, self->filePath_, self->folder_, std::move(result->list));
        self->openChild(step2);
      });
}
