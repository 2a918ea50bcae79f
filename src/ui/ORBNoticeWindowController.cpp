/*
 * Shows one notice in a frameless always-on-top window at the bottom-right of the primary screen's
 * available area, square and 512 or 320 pixels wide depending on the notice's area. The window is
 * built on first show. Type '1' lays out the usage report: plan, capacities and a two-by-two
 * table. Any other type gets a title, read-only contents and, when the notice has an image, a
 * disabled button that later holds it. For type '2' with an image, fetchImage checks the login,
 * downloads the image in a host job and shows it. OK records whether the notice counts as read and
 * closes with form id 0.
 */
#include "ui/ORBNoticeWindowController.h"
#include "ui/WindowParts.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "records/BinaryData.h"
#include "records/LoginData.h"
#include "serviceclient/AccountService.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"

namespace {

constexpr int kLoggedOut = 5;
constexpr int kLarge = 512;
constexpr int kSmall = 320;
const QColor kWarning(0xB3, 0x26, 0x1E);  // white text on it has a contrast above 4.5:1

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Plain-text, word-wrapped label, so text from the service is never taken as rich-text markup.
QLabel* wrapped(const QString& text, QWidget* parent, const char* name) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

ORBNoticeWindowController::ORBNoticeWindowController(AppHost& host, QWidget* parent)
    : ORBWindowController(host, parent),
      openUrl_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
  setObjectName(QStringLiteral("ORBNoticeWindow"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(QStringLiteral("お知らせ"));
}

QSize ORBNoticeWindowController::sizeFor(const NoticeData& notice) {
  // Only an area of exactly "large" gets the big size; every other value gets the small one.
  const int side = notice.getArea() == "large" ? kLarge : kSmall;
  return {side, side};
}

void ORBNoticeWindowController::showSelf() {
  if (!built_) {
    built_ = true;
    build();
  }
  // Size and place are set on every show, after the build.
  setFixedSize(sizeFor(notice_));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // right() + 1 and bottom() + 1 are the area's far edges, so the window meets the bottom-right
    // corner. An area of 1280 by 800 at the origin with the 320 size puts it at 960, 480.
    setLocation(QPoint(area.right() + 1 - width(), area.bottom() + 1 - height()));
  }
  ORBWindowController::showSelf();
  btnOK_->setFocus();
  // Only type '2' loads its image; a notice of another type that has an image keeps the loading
  // text.
  if (notice_.getNoticeType() == '2' && !notice_.getImage().empty()) fetchImage();
}

void ORBNoticeWindowController::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("frmNotice"));
  frame->setFrameShape(QFrame::Box);
  outer->addWidget(frame);
  auto* body = new QVBoxLayout(frame);

  if (notice_.getNoticeType() == '1')
    buildUsage(body);
  else
    buildMessage(body);

  // A notice with a next flag asks for confirmation, and then the check box alone decides whether
  // it counts as read.
  if (notice_.getNext()) {
    chkConfirm_ = new QCheckBox(QStringLiteral("このメッセージを確認しました"), frame);
    chkConfirm_->setObjectName(QStringLiteral("chkConfirm"));
    body->addWidget(chkConfirm_, 0, Qt::AlignRight);
  }
  btnOK_ = new QPushButton(QStringLiteral("OK"), frame);
  btnOK_->setObjectName(QStringLiteral("btnOK"));
  btnOK_->setDefault(true);
  btnOK_->setAutoDefault(true);
  btnOK_->setMinimumWidth(96);
  body->addWidget(btnOK_, 0, Qt::AlignRight);
  connect(btnOK_, &QPushButton::clicked, this, [this] {
    // Without the check box, OK always marks the notice read.
    read_ = notice_.getNext() ? chkConfirm_->isChecked() : true;
    closeSelf(0, false);
  });
}

void ORBNoticeWindowController::buildMessage(QVBoxLayout* body) {
  QWidget* frame = body->parentWidget();
  QLabel* title = wrapped(qs(notice_.getTitle()), frame, "lblTitle");
  WindowParts::styleTitle(title, 1.15);
  body->addWidget(title);

  auto* contents = new QPlainTextEdit(qs(notice_.getContents()), frame);
  contents->setObjectName(QStringLiteral("txtContents"));
  contents->setReadOnly(true);
  contents->setAccessibleName(title->text());
  contents->setTabChangesFocus(true);
  body->addWidget(contents, 1);

  if (notice_.getImage().empty()) return;
  btnImage_ = new QPushButton(QStringLiteral("読み込み中…"), frame);
  btnImage_->setObjectName(QStringLiteral("btnImage"));
  btnImage_->setFlat(true);
  btnImage_->setAccessibleName(title->text());
  // The image keeps its size unless the window is narrower; then it shrinks to fit.
  const int room = sizeFor(notice_).width() - 2 * body->contentsMargins().left() - 4;
  // Sizes below 1 become 1, so the button never gets an empty size.
  QSize size(std::max(1, notice_.getImageWidth()), std::max(1, notice_.getImageHeight()));
  if (size.width() > room) size = size.scaled(room, size.height(), Qt::KeepAspectRatio);
  btnImage_->setFixedSize(size);
  btnImage_->setIconSize(size);
  // The button stays disabled until the image arrives, and after that it is enabled only if the
  // notice has a link.
  btnImage_->setEnabled(false);
  if (!notice_.getUrl().empty()) btnImage_->setCursor(Qt::PointingHandCursor);
  connect(btnImage_, &QPushButton::clicked, this, [this] { openIfWeb(notice_.getUrl()); });
  body->addWidget(btnImage_, 0, Qt::AlignHCenter);
}

void ORBNoticeWindowController::buildUsage(QVBoxLayout* body) {
  QWidget* frame = body->parentWidget();
  // A threshold of 1 or more draws the title band in the warning colour with white text.
  const bool warning = notice_.getThreshold() >= 1;
  auto* band = new QFrame(frame);
  band->setObjectName(QStringLiteral("frmTitle"));
  band->setAutoFillBackground(true);
  QLabel* title = wrapped(qs(notice_.getTitle()), band, "lblTitle");
  WindowParts::styleTitle(title, 1.2);
  if (warning) {
    QPalette palette = band->palette();
    palette.setColor(QPalette::Window, kWarning);
    palette.setColor(QPalette::WindowText, Qt::white);
    band->setPalette(palette);
    title->setPalette(palette);
  }
  auto* bandLayout = new QVBoxLayout(band);
  bandLayout->addWidget(title);
  body->addWidget(band);

  auto* plan = new QHBoxLayout;
  plan->addWidget(wrapped(QStringLiteral("ご利用コース：%1").arg(qs(notice_.getPlanName())), frame,
                          "lblPlanName"),
                  1);
  auto* btnPlanChange = new QPushButton(QStringLiteral("プラン変更"), frame);
  btnPlanChange->setObjectName(QStringLiteral("btnPlanChange"));
  btnPlanChange->setEnabled(!notice_.getPlanChangeUrl().empty());
  connect(btnPlanChange, &QPushButton::clicked, this,
          [this] { openIfWeb(notice_.getPlanChangeUrl()); });
  plan->addWidget(btnPlanChange);
  body->addLayout(plan);

  body->addWidget(
      wrapped(QString::asprintf("%s / %s (%0.1f%%利用中)", notice_.getUsedCapacity().c_str(),
                                notice_.getCapacity().c_str(), notice_.getUsedRate()),
              frame, "lblUsage"));

  auto* table = new QTableWidget(2, 2, frame);
  table->setObjectName(QStringLiteral("tblUsage"));
  table->setAccessibleName(QStringLiteral("利用容量"));
  table->setHorizontalHeaderLabels({QStringLiteral("利用容量"), QStringLiteral("利用比率")});
  // Without a login id, the first row gets a generic label.
  const std::string loginId = loginData_ ? loginData_->getLoginId().value_or("") : "";
  table->setVerticalHeaderLabels({loginId.empty() ? QStringLiteral("ログインID") : qs(loginId),
                                  QStringLiteral("その他ユーザー")});
  const auto cell = [](const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Items are enabled and selectable; the missing editable flag, together with the triggers
    // below, keeps them read-only.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
  };
  table->setItem(0, 0, cell(qs(notice_.getMyUsedCapacity())));
  table->setItem(0, 1, cell(QString::asprintf("%0.1f%%", notice_.getMyUsedRate())));
  table->setItem(1, 0, cell(qs(notice_.getOtherUsedCapacity())));
  table->setItem(1, 1, cell(QString::asprintf("%0.1f%%", notice_.getOtherUsedRate())));
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->setTabKeyNavigation(false);
  // The height fits exactly the header, the two rows and the frame, so the table never needs
  // scroll bars.
  table->setFixedHeight(table->horizontalHeader()->sizeHint().height() +
                        2 * table->verticalHeader()->defaultSectionSize() +
                        2 * table->frameWidth());
  body->addWidget(table);
  body->addStretch(1);
}

void ORBNoticeWindowController::fetchImage() {
  QPointer<ORBNoticeWindowController> self(this);
  // The image is fetched only for a valid login; an invalid one closes the window with kLoggedOut.
  host_.checkLoginAsync([self](bool valid) {
    // Both callbacks run later; the QPointer and isClosing checks skip a window that has gone or
    // is closing.
    if (!self || self->isClosing()) return;
    if (!valid) {
      self->closeSelf(kLoggedOut, false);
      return;
    }
    auto data = std::make_shared<BinaryData>();
    // The data and the result code are shared pointers, so the job and its completion use the same
    // objects. The image address is copied into the job.
    auto rc = std::make_shared<int>(0);
    AccountService& service = self->host_.service();
    self->host_.runJob([data, rc, &service,
                        url = self->notice_.getImage()] { *rc = service.getBinary(*data, url); },
                       [self, data, rc] {
                         if (!self || self->isClosing()) return;
                         // A failed download is shown, and the notice closes with form id 0.
                         if (*rc != 0) {
                           self->host_.alerts().displayError(*rc);
                           self->closeSelf(0, false);
                           return;
                         }
                         // The downloaded bytes are copied into a QByteArray before they are
                         // decoded.
                         self->showImage(QByteArray(data->getBinary() ? data->getBinary() : "",
                                                    static_cast<qsizetype>(data->getSize())));
                       });
  });
}

void ORBNoticeWindowController::showImage(const QByteArray& bytes) {
  QPixmap pixmap;
  // Data that does not decode leaves an empty pixmap, so the button shows no icon.
  pixmap.loadFromData(bytes);
  btnImage_->setText(QString());
  btnImage_->setIcon(
      QIcon(pixmap.scaled(btnImage_->iconSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
  btnImage_->setEnabled(!notice_.getUrl().empty());
}

void ORBNoticeWindowController::openIfWeb(const std::string& url) {
  // Only web pages: an address from the service never starts a local program or opens a file.
  const QUrl target(qs(url));
  // Empty or malformed addresses are ignored.
  if (url.empty() || !target.isValid()) return;
  if (target.scheme() != QStringLiteral("https") && target.scheme() != QStringLiteral("http"))
    return;
  openUrl_(target);
}
