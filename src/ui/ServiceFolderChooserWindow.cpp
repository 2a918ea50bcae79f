/*
 * Builds its controls on the first show and hands the session id to a folder tree that starts
 * loading its top level. "次へ" stays enabled only while the tree has a selectable folder. Pressing
 * it stores the chosen folder's id and path and marks the window configured before closing, and
 * callers read them through the getters afterwards.
 */
#include "ui/ServiceFolderChooserWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "records/LoginData.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"
#include "ui/ServiceFolderTree.h"

ServiceFolderChooserWindow::ServiceFolderChooserWindow(AppHost& host, QWidget* parent)
    : ORBWindowController(host, parent) {
  setWindowTitle(QStringLiteral("アップロード先フォルダ"));
  resize(420, 360);
}

void ServiceFolderChooserWindow::showSelf() {
  // Built only once, so later shows reuse the same tree with its loaded levels and selection.
  if (!tree_) {
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("アップロード先のフォルダを選んでください"), this);
    heading->setObjectName(QStringLiteral("lblHeading"));
    heading->setWordWrap(true);
    layout->addWidget(heading);
    // Without login data the tree is given an empty session id.
    const std::string session = loginData_ ? loginData_->getSessionId().value_or("") : "";
    tree_ = new ServiceFolderTree(host_, session, this);
    heading->setBuddy(tree_);
    layout->addWidget(tree_, 1);
    auto* buttons = new QHBoxLayout;
    btnBack_ = new QPushButton(QStringLiteral("戻る"), this);
    btnBack_->setObjectName(QStringLiteral("btnBack"));
    btnNext_ = new QPushButton(QStringLiteral("次へ"), this);
    btnNext_->setObjectName(QStringLiteral("btnNext"));
    btnNext_->setDefault(true);
    buttons->addWidget(btnBack_);
    buttons->addStretch(1);
    buttons->addWidget(btnNext_);
    layout->addLayout(buttons);
    connect(btnBack_, &QPushButton::clicked, this, [this] { closeSelf(0, false); });
    connect(btnNext_, &QPushButton::clicked, this, [this] {
      folderId_ = tree_->selectedFolderId();
      folderPath_ = tree_->selectedFolderPath();
      // A node without a path yields an empty id, so pressing on it leaves the window open and
      // unconfigured.
      if (folderId_.empty()) return;
      configured_ = true;
      closeSelf(0, false);
    });
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });
    // Checked again after each load, because the tree may make its first top-level item current.
    connect(tree_, &ServiceFolderTree::loaded, this, [this] { updateButtons(); });
    connect(tree_, &ServiceFolderTree::loadFailed, this,
            [this](int code) { host_.alerts().displayError(code); });
    updateButtons();
    tree_->loadRoot();
    tree_->setFocus();
  }
  ORBWindowController::showSelf();
}

void ServiceFolderChooserWindow::updateButtons() {
  btnNext_->setEnabled(!tree_->selectedFolderId().empty());
}
