/*
 * Lists the restore points of the chosen source as date texts in a drop-down and, on "Next", opens
 * step 3 with the chosen point's target date. The box is filled once, on the first showSelf, with
 * one item per point in list order. That order lets a combo index be used directly as a list
 * index. Filling stops at the first point whose text cannot be formed and empties the box, so the
 * two indexes never drift apart.
 */
#include "ui/ORBRestoreSettings2WindowController.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/DateText.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "records/RestorePointData.h"
#include "records/RestorePointList.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"
#include "ui/ORBRestoreSettings3WindowController.h"

namespace {
// Error code that is logged and shown when a restore point's date text comes out empty.
constexpr int kNoMemory = 1002;
}

ORBRestoreSettings2WindowController::ORBRestoreSettings2WindowController(
    AppHost& host, std::string fileId, std::string filePath, bool folder,
    std::unique_ptr<RestorePointList> points, QWidget* parent)
    : RestoreWizardStep(host, true, parent),
      fileId_(std::move(fileId)),
      filePath_(std::move(filePath)),
      folder_(folder),
      list_(std::move(points)) {
  setObjectName(QStringLiteral("ORBRestoreSettings2Window"));
  QVBoxLayout* body = build(QStringLiteral("復元する時点"),
                            QStringLiteral("どの時点の状態に復元するかを選択してください。"),
                            QStringLiteral("次へ"), true);
  auto* source = new QLabel(QStringLiteral("復元元：") + QString::fromStdString(filePath_), this);
  source->setObjectName(QStringLiteral("lblSourcePath"));
  source->setWordWrap(true);
  body->addWidget(source);
  auto* row = new QHBoxLayout();
  auto* caption = new QLabel(QStringLiteral("復元ポイント"), this);
  points_ = new QComboBox(this);
  points_->setObjectName(QStringLiteral("cmbRestorePoint"));
  points_->setMinimumWidth(280);
  caption->setBuddy(points_);
  row->addWidget(caption);
  row->addWidget(points_);
  row->addStretch(1);
  body->addLayout(row);
  body->addStretch(1);
  // Adding the first item to the empty box moves the current index to 0, which enables Next.
  // clear() sets the index back to -1, which disables it.
  connect(points_, &QComboBox::currentIndexChanged, this,
          [this](int index) { next_->setEnabled(index >= 0); });
  connect(next_, &QPushButton::clicked, this, [this] {
    const int index = points_->currentIndex();
    // The combo index is the list index because fill adds the points in order. With no list, or
    // with index -1, point is null and nothing opens.
    const RestorePointData* point = list_ ? list_->getRestorePointData(index) : nullptr;
    if (!point) return;
    // Step 3 gets the ids, path and folder flag passed in here, plus the target date of the chosen
    // point.
    openChild(new ORBRestoreSettings3WindowController(host_, fileId_, filePath_, folder_,
                                                      point->getTargetDate()));
  });
}

ORBRestoreSettings2WindowController::~ORBRestoreSettings2WindowController() = default;

void ORBRestoreSettings2WindowController::showSelf() {
  RestoreWizardStep::showSelf();
  // filled_ keeps a second showSelf from adding every point to the box again.
  if (!filled_) {
    filled_ = true;
    fill();
  }
}

void ORBRestoreSettings2WindowController::fill() {
  // A null list counts as zero points and leaves the box empty.
  const std::int32_t count = list_ ? list_->getRestorePointDataCount() : 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const RestorePointData* point = list_->getRestorePointData(i);
    // A null entry yields an empty text, just as a date that fails to convert does. The format
    // arguments are the same ones step 3 uses for its summary.
    const std::string text =
        point ? DateText::convDatetimeToDatetimestr(point->getTargetDate(), "22", " 時点") : "";
    // One bad point ends the whole fill. The box is cleared rather than left partly filled with
    // indexes that no longer match the list.
    if (text.empty()) {
      TESSARA_LOG_ERROR("fill", kNoMemory);
      points_->clear();
      host_.alerts().displayError(kNoMemory);
      return;
    }
    points_->addItem(QString::fromStdString(text));
  }
  // Focus moves to the box only after every point was added.
  points_->setFocus();
}
