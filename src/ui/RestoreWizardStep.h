#pragma once
#include <QString>

#include "ui/ORBExWindowController.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

// What the steps of the restore wizard share: the section buttons (top 6, backup settings 1,
// backup state 2, restore state 4), a title and an explanation, a body, and the back and next
// buttons. A step that is a child of another closes its parent with it when it passes a form
// id up. Main thread only.
class RestoreWizardStep : public ORBExWindowController {
  Q_OBJECT

 protected:
  // closesParent: the step is a child of an earlier step.
  RestoreWizardStep(AppHost& host, bool closesParent, QWidget* parent);

  // Builds the frame; the step adds its controls to the returned layout.
  QVBoxLayout* build(const QString& title, const QString& explanation, const QString& nextText,
                     bool withBack);
  // The session for service calls ("" when signed out).
  std::string sessionId() const;
  // Closes with `formId`, the whole wizard with it when this step is a child.
  void closeWith(int formId);

  QPushButton* back_ = nullptr;
  QPushButton* next_ = nullptr;

 private:
  bool closesParent_;
};
