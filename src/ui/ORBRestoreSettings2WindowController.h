#pragma once
#include <memory>
#include <string>

#include "ui/RestoreWizardStep.h"

class QComboBox;
class RestorePointList;

// Step 2 of the restore wizard: one of the source's restore points, in a drop-down list.
// Main thread only.
class ORBRestoreSettings2WindowController : public RestoreWizardStep {
  Q_OBJECT

 public:
  ORBRestoreSettings2WindowController(AppHost& host, std::string fileId, std::string filePath,
                                      bool folder, std::unique_ptr<RestorePointList> points,
                                      QWidget* parent = nullptr);
  ~ORBRestoreSettings2WindowController() override;

  void showSelf() override;
  QComboBox* restorePoints() const { return points_; }

 private:
  void fill();

  std::string fileId_;
  std::string filePath_;
  bool folder_;
  std::unique_ptr<RestorePointList> list_;
  QComboBox* points_ = nullptr;
  bool filled_ = false;
};
