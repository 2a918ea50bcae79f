#pragma once
#include <memory>

#include "ui/ORBExWindowController.h"

namespace Ui {
class ORBToFolderInputWindow;
}

// Setup step 1 (form id 2): the name of the destination folder on the service. On the first
// run Next goes on to step 2 and Skip ends the setup (form id 6); with the setup completed
// Next closes with form id 1 and close-parent set. Main thread only.
class ORBToFolderInputWindowController : public ORBExWindowController {
  Q_OBJECT

 public:
  explicit ORBToFolderInputWindowController(AppHost& host, QWidget* parent = nullptr);
  ~ORBToFolderInputWindowController() override;

  void showSelf() override;

 private:
  bool setupCompleted() const;
  void loadFolderName();
  void fillDefaultName(const std::string& computerName);
  void updateNextEnabled();
  void next();
  void asyncCreate(const std::string& name);
  void afterCreated();
  void skip();

  std::unique_ptr<Ui::ORBToFolderInputWindow> ui_;
  bool opened_ = false;
};
