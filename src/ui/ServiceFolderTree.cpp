/*
 * Loads the folder tree from the account service one level at a time: the top level on loadRoot,
 * and a node's children the first time it is expanded. Each fetch runs as a job, and its result is
 * attached on the main thread, where the parent is looked up again by folder id. Nodes carry their
 * id, path and a loaded flag in item data roles, and loading_ counts the fetches still out.
 */
#include "ui/ServiceFolderTree.h"

#include <QHeaderView>
#include <memory>

#include "records/FileData.h"
#include "records/FileList.h"
#include "serviceclient/AccountService.h"
#include "ui/AppHost.h"

namespace {
constexpr int kIdRole = Qt::UserRole;
constexpr int kPathRole = Qt::UserRole + 1;
// Set when a node's fetch starts and cleared if it fails, so a failed level is fetched again on
// its next expansion.
constexpr int kLoadedRole = Qt::UserRole + 2;
}  // namespace

ServiceFolderTree::ServiceFolderTree(AppHost& host, std::string sessionId, QWidget* parent)
    : QTreeWidget(parent), host_(host), sessionId_(std::move(sessionId)) {
  setObjectName(QStringLiteral("treeFolder"));
  setAccessibleName(QStringLiteral("フォルダ"));
  setHeaderHidden(true);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (!item->data(0, kLoadedRole).toBool())
      load(item, item->data(0, kIdRole).toString().toStdString());
  });
}

void ServiceFolderTree::loadRoot() {
  clear();
  load(nullptr, std::string());
}

std::string ServiceFolderTree::selectedFolderId() const {
  const QTreeWidgetItem* item = currentItem();
  // Nodes with an empty path count as not selectable, so their id is not returned.
  if (!item || item->data(0, kPathRole).toString().isEmpty()) return {};
  return item->data(0, kIdRole).toString().toStdString();
}

std::string ServiceFolderTree::selectedFolderPath() const {
  const QTreeWidgetItem* item = currentItem();
  return item ? item->data(0, kPathRole).toString().toStdString() : std::string();
}

void ServiceFolderTree::load(QTreeWidgetItem* parent, const std::string& folderId) {
  // Marked before the fetch returns, so collapsing and expanding again does not start a second
  // fetch.
  if (parent) parent->setData(0, kLoadedRole, true);
  ++loading_;
  auto list = std::make_shared<FileList>();
  auto rc = std::make_shared<int>(0);
  AccountService& service = host_.service();
  QPointer<ServiceFolderTree> self(this);
  // The parent node is found again by its id: the tree may have been cleared meanwhile.
  host_.runJob(
      [list, rc, &service, sessionId = sessionId_, folderId] {
        *rc = service.getFolderList(*list, sessionId, folderId);
      },
      [self, list, rc, folderId, hadParent = parent != nullptr] {
        if (!self) return;
        // Decremented before the parent lookup, so the count stays right even when the result is
        // dropped.
        --self->loading_;
        QTreeWidgetItem* parent = nullptr;
        if (hadParent) {
          // If several nodes share the id, the last one in tree order is used; if none does, the
          // result is dropped without a signal.
          for (QTreeWidgetItemIterator it(self); *it; ++it)
            if ((*it)->data(0, kIdRole).toString().toStdString() == folderId) parent = *it;
          if (!parent) return;
        }
        if (*rc != 0) {
          if (parent) parent->setData(0, kLoadedRole, false);
          emit self->loadFailed(*rc);
          return;
        }
        QList<QTreeWidgetItem*> items;
        for (std::int32_t i = 0; i < list->getFileDataCount(); ++i) {
          const FileData* f = list->getFileData(i);
          auto* item = new QTreeWidgetItem({QString::fromStdString(f->getFileName())});
          item->setData(0, kIdRole, QString::fromStdString(f->getFileId()));
          item->setData(0, kPathRole, QString::fromStdString(f->getFilePath()));
          // Every new node shows an expand arrow before its children are known; an empty listing
          // clears the arrow on that parent.
          item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
          items << item;
        }
        if (parent) {
          parent->addChildren(items);
          if (items.isEmpty())
            parent->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
        } else {
          self->addTopLevelItems(items);
          // Making the first top-level item current lets the owner enable its button right after
          // the first load.
          if (!items.isEmpty() && !self->currentItem()) self->setCurrentItem(items.front());
        }
        emit self->loaded();
      });
}
