/*
 * Runs the drop window. The keypad digit from the widget settings picks one of nine spots in the
 * primary screen's available area, and paintEvent draws a dashed box with an arrow in the theme's
 * colours. Drag events turn a drop of local paths into a call of the Dropped callback. Mouse
 * press, move and release drag the window by the point where it was grabbed. On release it snaps
 * to the nearest spot and, when the digit changed, stores the new digit and saves the widget
 * settings in a job that shows any failure as an alert.
 */
#include "ui/ORBDropWindowController.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>
#include <cmath>
#include <limits>

#include "settings/WidgetSettings.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"
#include "ui/SaveSettingsJob.h"
#include "ui/UriListDrop.h"

namespace {

// Wayland compositors do not let a program place its own window, so every placing and snapping
// step checks this first.
bool positionsApply() { return QGuiApplication::platformName() != QStringLiteral("wayland"); }

// Keypad layout: column and row (0..2, top row 0) of a position digit.
bool spotCell(char pos, int& column, int& row) {
  // Any character outside '1'..'9' is refused, and the caller then falls back to '1'.
  if (pos < '1' || pos > '9') return false;
  // In keypad order '1' to '3' are the bottom row: '7' gives n 6, column 0, row 2 - 2 = 0
  // (top-left), and '3' gives n 2, column 2, row 2 (bottom-right).
  const int n = pos - '1';
  column = n % 3;
  row = 2 - n / 3;
  return true;
}

}  // namespace

ORBDropWindowController::ORBDropWindowController(AppHost& host, WidgetSettings* settings,
                                                 QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      host_(host),
      settings_(settings) {
  setObjectName(QStringLiteral("ORBDropWindow"));
  setWindowTitle(QStringLiteral("tessara アップロード"));
  setAccessibleName(QStringLiteral("ここにファイルやフォルダをドロップするとアップロードします"));
  setAcceptDrops(true);
  setFixedSize(kSide, kSide);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_TranslucentBackground);
}

QRect ORBDropWindowController::screenArea() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the area is 1280 by 800 at the origin.
  return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

QPoint ORBDropWindowController::spotPosition(char pos, const QRect& area, const QSize& size) {
  int column = 0;
  int row = 2;
  // An unknown digit lands on '1', the bottom-left spot.
  if (!spotCell(pos, column, row)) spotCell('1', column, row);
  // Each axis has three offsets: the margin from the near edge, centred, and the margin from the
  // far edge. right() + 1 is used because QRect::right() is one less than left + width. For a
  // 1280-wide area at 0 and the 132 side, x is 16, 573 and 1132.
  const int xs[] = {area.left() + kMargin, area.center().x() - size.width() / 2,
                    area.right() + 1 - kMargin - size.width()};
  const int ys[] = {area.top() + kMargin, area.center().y() - size.height() / 2,
                    area.bottom() + 1 - kMargin - size.height()};
  return {xs[column], ys[row]};
}

char ORBDropWindowController::nearestSpot(const QPoint& topLeft, const QRect& area,
                                          const QSize& size) {
  char best = '1';
  // Squared distances are kept in long long so the products of large offsets cannot overflow int.
  // The strict < keeps the lowest digit on a tie.
  long long bestDistance = std::numeric_limits<long long>::max();
  for (char pos = '1'; pos <= '9'; ++pos) {
    const QPoint d = spotPosition(pos, area, size) - topLeft;
    const long long distance = 1LL * d.x() * d.x() + 1LL * d.y() * d.y();
    if (distance < bestDistance) {
      bestDistance = distance;
      best = pos;
    }
  }
  return best;
}

void ORBDropWindowController::applySettings() {
  // Without settings the spot is '1'. The window's own fixed size from the constructor sets the
  // offsets from the far edges.
  if (positionsApply())
    move(spotPosition(settings_ ? settings_->getWidgetPos() : '1', screenArea(), size()));
  // Redraws so a changed theme digit shows at once.
  update();
}

void ORBDropWindowController::paintEvent(QPaintEvent*) {
  // Only theme '2' is dark; any other digit, or no settings at all, uses the palette.
  const bool dark = settings_ && settings_->getWidgetTheme() == '2';
  const QColor fill = dark ? QColor(0x26, 0x2B, 0x33) : palette().color(QPalette::Base);
  const QColor ink = dark ? QColor(0xF2, 0xF4, 0xF7) : palette().color(QPalette::Text);
  // While a drag hovers, the border takes the highlight colour at full strength; otherwise it
  // takes the text colour, partly transparent.
  QColor accent = hovering_ ? palette().color(QPalette::Highlight) : ink;
  if (!hovering_) accent.setAlpha(150);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by 2 pixels so the border pen is not clipped at the widget edge.
  const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
  p.setBrush(fill);
  // The dashed border is thicker while hovering or focused, so keyboard focus shows as well.
  p.setPen(QPen(accent, hovering_ || hasFocus() ? 3 : 2, Qt::DashLine));
  p.drawRoundedRect(box, 14, 14);

  // An upward arrow over a tray: "send up".
  const QPointF c(width() / 2.0, height() * 0.36);
  p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(c.x(), c.y() + 18), QPointF(c.x(), c.y() - 18));
  p.drawLine(QPointF(c.x() - 12, c.y() - 6), QPointF(c.x(), c.y() - 18));
  p.drawLine(QPointF(c.x() + 12, c.y() - 6), QPointF(c.x(), c.y() - 18));
  p.drawLine(QPointF(c.x() - 22, c.y() + 26), QPointF(c.x() + 22, c.y() + 26));

  QFont font = p.font();
  font.setPointSizeF(font.pointSizeF() * 0.9);
  p.setFont(font);
  p.setPen(ink);
  p.drawText(QRectF(6, height() * 0.62, width() - 12, height() * 0.36),
             Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
             QStringLiteral("ドロップして\nアップロード"));
}

void ORBDropWindowController::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags that carry local paths are taken; anything else is ignored, so no drop is offered.
  if (!UriListDrop::localPaths(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  hovering_ = true;
  update();
}

void ORBDropWindowController::dragLeaveEvent(QDragLeaveEvent*) {
  hovering_ = false;
  update();
}

void ORBDropWindowController::dropEvent(QDropEvent* event) {
  // Hovering ends before the paths are checked, so the border goes back to normal even when the
  // drop is refused.
  hovering_ = false;
  update();
  const auto paths = UriListDrop::localPaths(event->mimeData());
  if (!paths) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Without a Dropped callback the drop is accepted but nothing is done with the paths.
  if (dropped_) dropped_(*paths);
}

void ORBDropWindowController::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (!positionsApply()) {
    // The compositor moves the window; where it ends up is not ours to keep.
    if (windowHandle()) windowHandle()->startSystemMove();
    return;
  }
  dragging_ = true;
  // grab_ is the cursor's offset inside the frame, so each move keeps that point under the cursor.
  grab_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void ORBDropWindowController::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) move(event->globalPosition().toPoint() - grab_);
}

void ORBDropWindowController::mouseReleaseEvent(QMouseEvent* event) {
  // Only the release of the left button during a drag settles the window.
  if (!dragging_ || event->button() != Qt::LeftButton) return;
  dragging_ = false;
  const char spot = nearestSpot(pos(), screenArea(), size());
  move(spotPosition(spot, screenArea(), size()));
  // Nothing is saved when there are no settings or the spot is unchanged.
  if (!settings_ || settings_->getWidgetPos() == spot) return;
  settings_->setWidgetPos(spot);
  AppHost& host = host_;
  // The save runs as a job, and a nonzero result is shown as an error. The new digit stays in the
  // settings object either way.
  saveSettingsJob(host_, this, *settings_, [&host](int rc) {
    if (rc != 0) host.alerts().displayError(rc);
  });
}
