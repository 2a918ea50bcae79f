#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "ui/ORBExWindowController.h"

namespace Ui {
class ORBTopWindow;
}

// The hub of a signed-in user with the setup completed (form id 3): the login id, one button
// per window it opens as a child, and the logout link. A child that closes with form id 1-4
// opens the window of that id; 6 shows this window again; 5 closes it with 5 (back to the
// sign-in). Main thread only.
class ORBTopWindowController : public ORBExWindowController {
  Q_OBJECT

 public:
  // A window the top window opens: its button and, for the windows a child may ask for by
  // form id (1-4), that id (0 otherwise).
  struct Entry {
    const char* objectName;
    const char* text;
    int formId;
    std::function<ORBWindowController*(AppHost&)> make;
  };
  // Every window the top window can open, in the order of their buttons.
  static const std::vector<Entry>& entries();

  explicit ORBTopWindowController(AppHost& host, QWidget* parent = nullptr);
  ~ORBTopWindowController() override;

  void showSelf() override;

 protected:
  void childClosed(ORBWindowController& child) override;
  // Files and folders dropped here go to the upload as if dropped on the drop window.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void open(const Entry& entry);
  void logout();

  std::unique_ptr<Ui::ORBTopWindow> ui_;
};
