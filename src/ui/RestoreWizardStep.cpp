/*
 * Shared frame for the restore wizard's steps. build lays out the section buttons, a title, an
 * explanation, an empty body layout and the back and next buttons, then returns the body for the
 * step to fill. Section buttons and closeWith pass a form id up, taking the parent along when
 * closesParent_ was set at construction.
 */
#include "ui/RestoreWizardStep.h"
#include "ui/WindowParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "records/LoginData.h"
#include "ui/SectionButtons.h"

RestoreWizardStep::RestoreWizardStep(AppHost& host, bool closesParent, QWidget* parent)
    : ORBExWindowController(host, parent), closesParent_(closesParent) {}

QVBoxLayout* RestoreWizardStep::build(const QString& title, const QString& explanation,
                                      const QString& nextText, bool withBack) {
  setWindowTitle(QStringLiteral("復元"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(10);
  // A section button closes the step with its form id through closeWith, so in a child step it
  // also closes the earlier steps.
  layout->addWidget(new SectionButtons(
      SectionButtons::kRestoreSettings, [this](int formId) { closeWith(formId); }, this));

  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("lblTitle"));
  WindowParts::styleTitle(heading, 1.25);
  layout->addWidget(heading);
  auto* text = new QLabel(explanation, this);
  text->setObjectName(QStringLiteral("lblExplanation"));
  text->setWordWrap(true);
  layout->addWidget(text);

  auto* body = new QVBoxLayout();
  body->setSpacing(8);
  layout->addLayout(body, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  if (withBack) {
    back_ = new QPushButton(QStringLiteral("戻る"), this);
    back_->setObjectName(QStringLiteral("btnBack"));
    back_->setAutoDefault(false);
    buttons->addWidget(back_);
    // Back closes with form id 0 and leaves the parent open, so the previous step shows again.
    connect(back_, &QPushButton::clicked, this, [this] { closeSelf(0, false); });
  }
  next_ = new QPushButton(nextText, this);
  next_->setObjectName(QStringLiteral("btnNext"));
  next_->setDefault(true);
  // Next starts disabled; only the step's own code turns it on.
  next_->setEnabled(false);
  buttons->addWidget(next_);
  layout->addLayout(buttons);
  resize(680, 420);
  return body;
}

std::string RestoreWizardStep::sessionId() const {
  // Empty both when there is no login data and when that data holds no session id.
  return loginData_ && loginData_->getSessionId() ? *loginData_->getSessionId() : std::string();
}

void RestoreWizardStep::closeWith(int formId) { closeSelf(formId, closesParent_); }
