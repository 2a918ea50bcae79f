#pragma once
#include <string>
#include <vector>

#include "ui/ORBWindowController.h"

class QListWidget;
class QPushButton;

// The tag chooser of the upload input window: one check box per tag of the user, most
// recently used first, ticked when the tag is among the current tag text. "追加" closes it as
// added; "キャンセル" without change. Main thread only.
class ORBUploadInput2WindowController : public ORBWindowController {
  Q_OBJECT

 public:
  explicit ORBUploadInput2WindowController(AppHost& host, QWidget* parent = nullptr);

  void setTag(const std::string& tagText) { tag_ = tagText; }
  void showSelf() override;
  bool isAdded() const { return added_; }
  // The tag text after "追加": the ticked tags in the service's order, then the current tags
  // the service does not know.
  const std::string& getTag() const { return tag_; }

 private:
  void fill();

  QListWidget* list_ = nullptr;
  QPushButton* btnAdd_ = nullptr;
  std::string tag_;
  std::vector<std::string> serviceTags_;
  bool added_ = false;
  bool built_ = false;
};
