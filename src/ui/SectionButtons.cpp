/*
 * Builds a row of section buttons in a fixed order, each tagged with its form id. The button whose
 * id matches `current` is drawn pressed and disabled; each other button calls `chosen` with its
 * own id when clicked.
 */
#include "ui/SectionButtons.h"

#include <QHBoxLayout>
#include <QPushButton>

SectionButtons::SectionButtons(int current, std::function<void(int formId)> chosen, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("sectionButtons"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  struct Button {
    const char* name;
    const char* text;
    int formId;
  };
  const Button buttons[] = {
      {"btnTop", "トップ", kTop},
      {"btnBackupSettings", "バックアップ設定", kBackupSettings},
      {"btnBackupState", "バックアップ状況", kBackupState},
      {"btnRestoreSettings", "復元", kRestoreSettings},
      {"btnRestoreState", "復元状況", kRestoreState},
  };
  for (const Button& b : buttons) {
    auto* button = new QPushButton(QString::fromUtf8(b.text), this);
    button->setObjectName(QString::fromLatin1(b.name));
    button->setCheckable(true);
    // With current 0 no id matches, so every button stays enabled and unpressed.
    button->setChecked(b.formId == current);
    button->setAutoDefault(false);
    const int formId = b.formId;
    if (formId == current) {
      button->setEnabled(false);
    } else {
      // formId is copied into the lambda so each button reports its own id.
      connect(button, &QPushButton::clicked, this, [chosen, formId] { chosen(formId); });
    }
    layout->addWidget(button);
  }
  // The stretch keeps the buttons packed at the start of the row.
  layout->addStretch(1);
}
