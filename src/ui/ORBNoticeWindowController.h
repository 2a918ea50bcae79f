#pragma once
#include <QUrl>
#include <functional>

#include "records/NoticeData.h"
#include "ui/ORBWindowController.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// One notice in a small frameless window at the bottom-right of the primary screen's available
// area: 512 × 512 for the area "large", else 320 × 320. A message shows its title, its text and
// its image (fetched as a job, clickable to the notice's URL); a usage notice shows the plan
// and the space used, on the warning form when its threshold is 1 or more. "OK" sets the read
// flag (the box's state when the notice has a next flag, else true) and closes with form id 0.
// A lost session closes it with form id 5; a failed image fetch closes it and shows the error.
// Main thread only.
class ORBNoticeWindowController : public ORBWindowController {
  Q_OBJECT

 public:
  explicit ORBNoticeWindowController(AppHost& host, QWidget* parent = nullptr);

  // A copy of the notice to show; before showSelf.
  void setNoticeData(const NoticeData& notice) { notice_ = notice; }
  // What "OK" decided; false when the window closed another way.
  bool getNoticeRead() const { return read_; }
  void showSelf() override;
  // Tests capture the addresses the window would open in the browser.
  void setUrlOpener(std::function<void(const QUrl&)> opener) { openUrl_ = std::move(opener); }

  static QSize sizeFor(const NoticeData& notice);

 private:
  void build();
  void buildMessage(QVBoxLayout* body);
  void buildUsage(QVBoxLayout* body);
  void fetchImage();
  void showImage(const QByteArray& bytes);
  void openIfWeb(const std::string& url);

  NoticeData notice_;
  bool read_ = false;
  bool built_ = false;
  QPushButton* btnImage_ = nullptr;
  QCheckBox* chkConfirm_ = nullptr;
  QPushButton* btnOK_ = nullptr;
  std::function<void(const QUrl&)> openUrl_;
};
