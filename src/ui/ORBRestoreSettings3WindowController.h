#pragma once
#include <memory>
#include <string>

#include "ui/RestoreWizardStep.h"

class BackupFileList;
class QLabel;

// Step 3 of the restore wizard: the local destination folder, the confirmation, the list of
// files to restore from the service, the question about files missing here, and the start of
// the restore run through the restore manager. On success the wizard closes with form id 4
// (the restore state window). Main thread only.
class ORBRestoreSettings3WindowController : public RestoreWizardStep {
  Q_OBJECT

 public:
  ORBRestoreSettings3WindowController(AppHost& host, std::string fileId, std::string filePath,
                                      bool folder, std::string targetDate,
                                      QWidget* parent = nullptr);
  ~ORBRestoreSettings3WindowController() override;

  const std::string& getDestination() const { return destination_; }

 private:
  void chooseFolder();
  void confirm();
  void loadFileList();
  void start(std::shared_ptr<std::unique_ptr<BackupFileList>> files, bool downloadMissing);

  std::string fileId_;
  std::string filePath_;
  bool folder_;
  std::string targetDate_;
  std::string destination_;
  QLabel* destinationLabel_ = nullptr;
};
