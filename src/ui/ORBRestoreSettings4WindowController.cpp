/*
 * Shows the service's automatic-backup area as a tree that loads lazily, for choosing a restore
 * source. On the first showSelf, loadRoot fetches the backup folder and then its contents as the
 * top-level items. Each folder item is marked unloaded and drawn with an expand indicator.
 * Expanding it loads its children once, through loadChildren. Choosing a node with a non-empty
 * path stores its file id and closes the window.
 */
#include "ui/ORBRestoreSettings4WindowController.h"

#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "records/FileData.h"
#include "records/FileList.h"
#include "serviceclient/AccountService.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"

namespace {

// Item data roles. kLoadedRole is absent on files, false on a folder whose children are not
// loaded, and true once a load has begun.
constexpr int kIdRole = Qt::UserRole;
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kLoadedRole = Qt::UserRole + 2;

// Either marker makes a folder. The source window applies the same test to the detail it fetches.
bool isFolder(const FileData& f) { return f.getType() == '1' || f.getFolderFlg() == '1'; }

// Result shared between a job and its completion.
struct Nodes {
  std::vector<FileData> files;
  int code = 0;
};

// Copies the entries so they outlive the list the job filled. Null entries are dropped.
std::vector<FileData> copyOf(const FileList& list) {
  std::vector<FileData> out;
  for (std::int32_t i = 0; i < list.getFileDataCount(); ++i) {
    if (const FileData* f = list.getFileData(i)) out.push_back(*f);
  }
  return out;
}

}  // namespace

ORBRestoreSettings4WindowController::ORBRestoreSettings4WindowController(AppHost& host,
                                                                         QWidget* parent)
    : RestoreWizardStep(host, true, parent) {
  setObjectName(QStringLiteral("ORBRestoreSettings4Window"));
  QVBoxLayout* body =
      build(QStringLiteral("復元元の選択"),
            QStringLiteral("自動バックアップの中から、復元するファイルまたはフォルダを選択して"
                           "ください。"),
            QStringLiteral("選択"), true);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("treFiles"));
  tree_->setAccessibleName(QStringLiteral("自動バックアップ"));
  tree_->setHeaderHidden(true);
  tree_->setUniformRowHeights(true);
  body->addWidget(tree_);
  connect(tree_, &QTreeWidget::itemExpanded, this,
          &ORBRestoreSettings4WindowController::loadChildren);
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // Nodes without a path cannot be chosen.
    next_->setEnabled(item && !item->data(0, kPathRole).toString().isEmpty());
  });
  connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    // Activating any item without children clicks Next. That includes a folder not yet expanded.
    if (item && item->childCount() == 0 && next_->isEnabled()) next_->click();
  });
  connect(next_, &QPushButton::clicked, this, [this] {
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item || item->data(0, kPathRole).toString().isEmpty()) return;
    chosenFileId_ = item->data(0, kIdRole).toString().toStdString();
    // The parent reads getChosenFileId after the close. It stays empty when the window closes
    // another way.
    closeSelf(0, false);
  });
}

void ORBRestoreSettings4WindowController::showSelf() {
  RestoreWizardStep::showSelf();
  // loaded_ keeps a second showSelf from adding the root items twice.
  if (!loaded_) {
    loaded_ = true;
    loadRoot();
  }
}

void ORBRestoreSettings4WindowController::addNodes(QTreeWidgetItem* parent,
                                                   const std::vector<FileData>& nodes) {
  for (const FileData& f : nodes) {
    // A null parent puts the item at the top level of the tree.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
    const bool folder = isFolder(f);
    item->setText(0, QString::fromStdString(f.getFileName()));
    item->setIcon(0, style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    item->setData(0, kIdRole, QString::fromStdString(f.getFileId()));
    item->setData(0, kPathRole, QString::fromStdString(f.getFilePath()));
    item->setToolTip(0, QString::fromStdString(f.getFilePath()));
    if (folder) {
      // Expandable until its children are known.
      item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
      item->setData(0, kLoadedRole, false);
    }
  }
}

void ORBRestoreSettings4WindowController::loadRoot() {
  showProcessing(QStringLiteral("処理中"));
  auto result = std::make_shared<Nodes>();
  const std::string session = sessionId();
  AppHost* host = &host_;
  QPointer<ORBRestoreSettings4WindowController> self(this);
  host_.runJob(
      [host, session, result] {
        FileData root;
        result->code = host->service().getAutobackupfolder(root, session);
        // If the backup folder cannot be found, its list is never fetched.
        if (result->code != 0) return;
        FileList list;
        // Only the folder's contents are shown. The backup folder itself gets no item.
        result->code = host->service().getFileList(list, session, root.getFileId());
        result->files = copyOf(list);
      },
      [self, result] {
        if (!self || self->isClosing()) return;
        self->hideProcessing();
        if (result->code != 0) {
          self->host_.alerts().displayError(result->code);
          return;
        }
        self->addNodes(nullptr, result->files);
        self->tree_->setFocus();
      });
}

void ORBRestoreSettings4WindowController::loadChildren(QTreeWidgetItem* item) {
  // A file has no kLoadedRole, so isValid() is what tells it apart from an unloaded folder, since
  // both read false from toBool(). An item already marked true returns here.
  if (!item || item->data(0, kLoadedRole).toBool() || !item->data(0, kLoadedRole).isValid()) {
    return;
  }
  // Marked before the fetch, so expanding the item again while its load is running starts no
  // second load.
  item->setData(0, kLoadedRole, true);
  showProcessing(QStringLiteral("処理中"));
  auto result = std::make_shared<Nodes>();
  const std::string session = sessionId();
  const std::string folderId = item->data(0, kIdRole).toString().toStdString();
  AppHost* host = &host_;
  QPointer<ORBRestoreSettings4WindowController> self(this);
  // The item belongs to the tree, which lives as long as the window.
  host_.runJob(
      [host, session, folderId, result] {
        FileList list;
        result->code = host->service().getFileList(list, session, folderId);
        result->files = copyOf(list);
      },
      [self, result, item] {
        if (!self || self->isClosing()) return;
        self->hideProcessing();
        if (result->code != 0) {
          item->setData(0, kLoadedRole, false);  // a later expansion tries again
          self->host_.alerts().displayError(result->code);
          return;
        }
        self->addNodes(item, result->files);
        // An empty folder loses its expand indicator once its load has succeeded.
        if (result->files.empty()) {
          item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
        }
        // Focus goes back to the tree after every successful load.
        self->tree_->setFocus();
      });
}
