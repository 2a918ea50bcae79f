/*
 * Turns a status number and an error status into an icon and a line of text, both looked up
 * through StatusLabelText. The label keeps the pair it last showed, so a repeated call with the
 * same values does nothing.
 */
#include "ui/ORBStatusLabel.h"

#include <QHBoxLayout>
#include <QLabel>

#include "runs/StatusLabelText.h"
#include "ui/StatusIcons.h"

namespace {
constexpr int kIconSize = 16;
}

ORBStatusLabel::ORBStatusLabel(QWidget* parent)
    : QWidget(parent), icon_(new QLabel(this)), text_(new QLabel(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  icon_->setFixedSize(kIconSize, kIconSize);
  layout->addWidget(icon_, 0, Qt::AlignVCenter);
  layout->addWidget(text_, 1, Qt::AlignVCenter);
  // status_ starts at -1, so this first call with 0 is never skipped by the equality test and the
  // label gets filled.
  setStatus(0);
}

void ORBStatusLabel::setStatus(int status, char errorStatus) {
  if (status == status_ && errorStatus == errorStatus_) return;
  status_ = status;
  errorStatus_ = errorStatus;
  // The suffix goes on its own line; "\r\n" is how the texts carry it.
  const QString shown =
      QString::fromStdString(StatusLabelText::labelText(status, errorStatus)).replace("\r\n", "\n");
  text_->setText(shown);
  const QPixmap image = StatusIcons::pixmap(QString::fromLatin1(StatusLabelText::iconName(status)),
                                            kIconSize, devicePixelRatioF());
  icon_->setPixmap(image);
  // The icon slot is hidden when the status has no pixmap, so the text is not set beside an empty
  // square.
  icon_->setVisible(!image.isNull());
  // The accessible name joins the two lines with a space instead of a line break.
  setAccessibleName(QString(shown).replace('\n', ' '));
}

QString ORBStatusLabel::text() const { return text_->text(); }
