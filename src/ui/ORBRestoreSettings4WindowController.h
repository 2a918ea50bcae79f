#pragma once
#include <string>

#include "ui/RestoreWizardStep.h"

class FileData;
class QTreeWidget;
class QTreeWidgetItem;

// The source chooser of the restore wizard: the automatic-backup area on the service as a
// tree, files and folders, each folder's children loaded when it is first expanded. Closes
// with the chosen node's file id, or without a choice. Main thread only.
class ORBRestoreSettings4WindowController : public RestoreWizardStep {
  Q_OBJECT

 public:
  explicit ORBRestoreSettings4WindowController(AppHost& host, QWidget* parent = nullptr);

  void showSelf() override;
  // The chosen node's file id; empty when the user went back.
  const std::string& getChosenFileId() const { return chosenFileId_; }
  QTreeWidget* tree() const { return tree_; }

 private:
  void loadRoot();
  void loadChildren(QTreeWidgetItem* item);
  void addNodes(QTreeWidgetItem* parent, const std::vector<FileData>& nodes);

  QTreeWidget* tree_ = nullptr;
  std::string chosenFileId_;
  bool loaded_ = false;
};
