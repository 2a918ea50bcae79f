#pragma once
#include <string>

#include "ui/RestoreWizardStep.h"

class QLabel;

// Step 1 of the restore wizard: the source (a file or folder of the automatic-backup area),
// chosen in the source chooser; next loads its restore points and opens step 2. Main thread
// only.
class ORBRestoreSettingsWindowController : public RestoreWizardStep {
  Q_OBJECT

 public:
  explicit ORBRestoreSettingsWindowController(AppHost& host, QWidget* parent = nullptr);

  // Takes `fileId` as the source and loads its path (what the chooser does on its close).
  void setSource(const std::string& fileId);
  const std::string& getSourceFileId() const { return fileId_; }

 protected:
  void childClosed(ORBWindowController& child) override;
  // The wizard ends with this step: the window that opened it opens what the form id names.
  bool passesCloseUp() const override { return false; }

 private:
  void openChooser();
  void loadRestorePoints();

  QLabel* path_ = nullptr;
  std::string fileId_;
  std::string filePath_;
  bool folder_ = false;
};
