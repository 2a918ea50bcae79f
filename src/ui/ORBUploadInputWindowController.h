#pragma once
#include <string>

#include "ui/ORBWindowController.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The upload input window (form id 7): the destination folder (the saved one, or the user's
// own folder), the tag text, and whether to ask again next time. Closes with getUploadExec()
// true when the user pressed "アップロード". Main thread only.
class ORBUploadInputWindowController : public ORBWindowController {
  Q_OBJECT

 public:
  explicit ORBUploadInputWindowController(AppHost& host, QWidget* parent = nullptr);

  // The tag text shown at opening (the last one entered in this run).
  void setTag(const std::string& tagText) { tag_ = tagText; }
  std::string getTag() const;
  bool getUploadExec() const { return uploadExec_; }
  void showSelf() override;

 protected:
  void childClosed(ORBWindowController& child) override;

 private:
  void build();
  void loadDestination();
  void upload();

  QLabel* lblToFolderPath_ = nullptr;
  QPushButton* btnFolderSelect_ = nullptr;
  QLineEdit* txtTag_ = nullptr;
  QPushButton* btnTagSelect_ = nullptr;
  QCheckBox* chkNoDialog_ = nullptr;
  QPushButton* btnUpload_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  std::string tag_;
  bool uploadExec_ = false;
  bool built_ = false;
};
