/*
 * Shows the user's tags from the service as a check list and, on 追加, merges the ticked ones into
 * the tag text it was given. The widgets are built and the tags fetched only on the first
 * showSelf, so setTag must be called before the window is first shown for the ticks to match.
 * Every close here uses form id 0; the opener reads isAdded and getTag afterwards.
 */
#include "ui/ORBUploadInput2WindowController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "records/LoginData.h"
#include "records/TagData.h"
#include "records/TagList.h"
#include "records/TagText.h"
#include "serviceclient/AccountService.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"

ORBUploadInput2WindowController::ORBUploadInput2WindowController(AppHost& host, QWidget* parent)
    : ORBWindowController(host, parent) {
  setWindowTitle(QStringLiteral("タグ選択"));
  resize(360, 360);
}

void ORBUploadInput2WindowController::showSelf() {
  // Building is deferred to the first show and done once, so tag_ is already set when fill() marks
  // the ticks.
  if (!built_) {
    built_ = true;
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("付けるタグを選んでください"), this);
    heading->setObjectName(QStringLiteral("lblHeading"));
    layout->addWidget(heading);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("lstTag"));
    list_->setAccessibleName(QStringLiteral("タグ"));
    heading->setBuddy(list_);
    layout->addWidget(list_, 1);
    auto* buttons = new QHBoxLayout;
    auto* btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnAdd_ = new QPushButton(QStringLiteral("追加"), this);
    btnAdd_->setObjectName(QStringLiteral("btnAdd"));
    btnAdd_->setDefault(true);
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);
    buttons->addWidget(btnAdd_);
    layout->addLayout(buttons);
    connect(btnCancel, &QPushButton::clicked, this, [this] { closeSelf(0, false); });
    connect(btnAdd_, &QPushButton::clicked, this, [this] {
      std::vector<std::string> ticked;
      for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->checkState() == Qt::Checked)
          ticked.push_back(list_->item(i)->text().toStdString());
      // merge gets the ticked names, the service's list for ordering, and the previous text so
      // that tags unknown to the service survive.
      tag_ = TagText::merge(ticked, serviceTags_, tag_);
      added_ = true;
      closeSelf(0, false);
    });
    fill();
  }
  ORBWindowController::showSelf();
}

void ORBUploadInput2WindowController::fill() {
  showProcessing(QStringLiteral("処理中"));
  auto tags = std::make_shared<TagList>();
  auto rc = std::make_shared<int>(0);
  AccountService& service = host_.service();
  const std::string session = loginData_ ? loginData_->getSessionId().value_or("") : "";
  QPointer<ORBUploadInput2WindowController> self(this);
  // The worker writes only into the shared tags and rc; the window is reached only in the
  // main-thread part, after the QPointer check.
  host_.runJob(
      [tags, rc, &service, session] { *rc = service.getTagList(*tags, session); },
      [self, tags, rc] {
        if (!self) return;
        self->hideProcessing();
        // A failed fetch shows the error and closes the chooser with added_ still false, so the
        // opener changes nothing.
        if (*rc != 0) {
          self->host_.alerts().displayError(*rc);
          self->closeSelf(0, false);
          return;
        }
        for (std::int32_t i = 0; i < tags->getTagDataCount(); ++i) {
          const std::string& name = tags->getTagData(i)->getTagName();
          // serviceTags_ records the names in the order read here, which merge uses later.
          self->serviceTags_.push_back(name);
          auto* item = new QListWidgetItem(QString::fromStdString(name), self->list_);
          item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
          // Ticks come from the tag text set before showing; a tag in that text the service lacks
          // gets no row.
          item->setCheckState(TagText::contains(self->tag_, name) ? Qt::Checked : Qt::Unchecked);
        }
        // With no tags the list stays without a current row.
        if (self->list_->count() > 0) self->list_->setCurrentRow(0);
        self->list_->setFocus();
      });
}
