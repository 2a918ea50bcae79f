/*
 * Implements the base window: its place on screen, the chain of child steps, the busy screen, and
 * the closing report that runs once. openChild hides this window, passes its records and position
 * to the child, and installs a handler that either shows this window again and calls childClosed,
 * or closes it with the child's form id. closeSelf with a form id hides at once and closes on the
 * next pass of the event loop. closeEvent marks the window closing and closes any child, and
 * reportClosed then runs the handler once and schedules deletion. Positions are read and applied
 * only when the platform is not Wayland.
 */
#include "ui/ORBWindowController.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>
#include <atomic>
#include <memory>

#include "ui/AppHost.h"

namespace {
// Wayland gives clients no say over where their windows go.
bool positionsApply() { return QGuiApplication::platformName() != QStringLiteral("wayland"); }
}  // namespace

ORBWindowController::ORBWindowController(AppHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(host) {}

ORBWindowController::~ORBWindowController() = default;

void ORBWindowController::setClosedEvent(ClosedHandler handler) { closed_ = std::move(handler); }

void ORBWindowController::setLocation(QPoint location) {
  location_ = location;
  // A window that is not visible only stores the position; showSelf applies it when the window
  // appears.
  if (positionsApply() && isVisible()) move(location);
}

QPoint ORBWindowController::getLocation() const {
  // After the report the window is about to be deleted, so no position is read.
  if (reported_) return {0, 0};
  // On Wayland pos() tells the client nothing useful, so the stored location is returned instead.
  return positionsApply() ? pos() : location_;
}

void ORBWindowController::showSelf() {
  if (positionsApply()) move(location_);
  show();
  raise();
  activateWindow();
}

void ORBWindowController::activateSelf() {
  // A hidden parent stands in for the step its child shows, so the request goes down to that child
  // unless the child is already closing.
  if (isHidden() && child_ && !child_->isClosing()) {
    child_->activateSelf();
    return;
  }
  if (isHidden()) show();
  raise();
  activateWindow();
}

void ORBWindowController::closeSelf() {
  if (closing_) return;
  close();
}

void ORBWindowController::closeSelf(int openFormId, bool closeParent) {
  // Example: closeSelf(-1, true) keeps the earlier form id but sets closeParent_. The flag is
  // overwritten even when the window is already closing.
  if (openFormId >= 0) openFormId_ = openFormId;
  closeParent_ = closeParent;
  if (closing_) return;
  // Hiding happens now; the close itself is deferred so the calling code finishes before the
  // window closes and its report runs.
  hide();
  QPointer<ORBWindowController> self(this);
  // The QPointer guards against the window being deleted before the timer fires.
  QTimer::singleShot(0, this, [self] {
    if (self) self->close();
  });
}

void ORBWindowController::exitApplication() { host_.exitApplication(); }

void ORBWindowController::passRecordsTo(ORBWindowController& other) const {
  other.setLoginData(loginData_);
  other.setLoginSettings(loginSettings_);
  other.setBackupSettings(backupSettings_);
  other.setWidgetSettings(widgetSettings_);
  other.setNoticeSettings(noticeSettings_);
  other.setConnectSettings(connectSettings_);
  other.setClientData(clientData_);
  other.setBackupHistoryList(backupHistory_);
  other.setRestoreHistoryList(restoreHistory_);
}

void ORBWindowController::openChild(ORBWindowController* child) {
  // child_ is a QPointer, so it turns null if the child is deleted.
  child_ = child;
  passRecordsTo(*child);
  child->setLocation(positionsApply() ? pos() : location_);
  QPointer<ORBWindowController> self(this);
  child->setClosedEvent([self](ORBWindowController& closed) {
    // A parent that is already closing ignores the report, because its own closeEvent closed the
    // child.
    if (!self || self->closing_) return;
    // This window reappears where the user left the child.
    if (positionsApply()) self->location_ = closed.pos();
    self->child_ = nullptr;
    // Example: a child closing with form id 4 and closeParent true makes this window close with
    // form id 4, passing close-parent on when passesCloseUp says so. A form id of 0 or below
    // becomes 0.
    if (closed.getCloseParent() && !self->keepsOpenAfterChild(closed.getOpenFormId())) {
      self->closeSelf(closed.getOpenFormId() > 0 ? closed.getOpenFormId() : 0,
                      self->passesCloseUp());
      return;
    }
    // Shown first, so childClosed overrides work on a visible window.
    self->showSelf();
    self->childClosed(closed);
  });
  hide();
  child->showSelf();
}

void ORBWindowController::showProcessing(const QString& text) {
  if (!processing_) {
    processing_ = new QLabel(this);
    processing_->setObjectName(QStringLiteral("lblProcessing"));
    processing_->setAlignment(Qt::AlignCenter);
    processing_->setAutoFillBackground(true);
    QPalette palette = processing_->palette();
    QColor veil = palette.color(QPalette::Window);
    veil.setAlpha(235);
    palette.setColor(QPalette::Window, veil);
    processing_->setPalette(palette);
    QFont font = processing_->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    processing_->setFont(font);
  }
  if (!processing_->isVisible()) {
    // Only enabled direct children are disabled and remembered, so controls that were already
    // disabled stay disabled after hideProcessing.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (w == processing_ || w->isWindow() || !w->isEnabled()) continue;
      w->setEnabled(false);
      disabledByProcessing_.append(w);
    }
  }
  processing_->setText(text);
  processing_->setAccessibleName(text);
  // The label covers the whole window; resizeEvent keeps it covering.
  processing_->setGeometry(rect());
  processing_->raise();
  processing_->show();
  // Focus moves to the screen so keyboard input does not stay on a disabled control.
  processing_->setFocus();
}

void ORBWindowController::hideProcessing() {
  if (processing_) processing_->hide();
  // Widgets deleted in the meantime are skipped through their null QPointers.
  for (const QPointer<QWidget>& w : disabledByProcessing_)
    if (w) w->setEnabled(true);
  disabledByProcessing_.clear();
}

void ORBWindowController::runWindowJob(std::function<int()> work,
                                       std::function<void(int rc)> done) {
  // The value is atomic because the worker writes the result and the main thread reads it.
  auto rc = std::make_shared<std::atomic<int>>(0);
  QPointer<ORBWindowController> self(this);
  host_.runJob([rc, work = std::move(work)] { rc->store(work()); },
               [rc, self, done = std::move(done)] {
                 // done is dropped when the window is gone or closing.
                 if (self && !self->isClosing()) done(rc->load());
               });
}

bool ORBWindowController::isProcessing() const { return processing_ && processing_->isVisible(); }

void ORBWindowController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (processing_) processing_->setGeometry(rect());
}

void ORBWindowController::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // A rejected close, or one for a window that has already reported, does nothing more.
  if (!event->isAccepted() || reported_) return;
  closing_ = true;
  // The child's own report reaches this window's handler, which returns early because closing_ is
  // now set.
  if (child_) child_->closeSelf();
  reportClosed();
}

void ORBWindowController::reportClosed() {
  if (positionsApply()) location_ = pos();
  // The report reads the location and form id, then the window goes.
  ClosedHandler handler = std::move(closed_);
  closed_ = nullptr;
  if (handler) handler(*this);
  // Set only after the handler runs, so getLocation still gives the real position while the
  // handler reads it.
  reported_ = true;
  deleteLater();
}
