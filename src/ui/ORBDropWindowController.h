#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class AppHost;
class WidgetSettings;

// The drop window: a small frameless always-on-top square that takes drops of local files and
// folders and hands their paths on. Its place is one of nine spots of the primary screen's
// available area, kept as the widget settings' position digit in keypad order ('7' top-left,
// '5' centre, '3' bottom-right; '1' bottom-left by default); dragging it moves it, and it
// settles on the nearest spot, which is saved (not on Wayland, where programs do not place
// windows). The theme digit '2' draws it dark, anything else in the palette's colours.
// Main thread only.
class ORBDropWindowController : public QWidget {
  Q_OBJECT

 public:
  using Dropped = std::function<void(const std::vector<std::string>& paths)>;
  static constexpr int kSide = 132;
  static constexpr int kMargin = 16;

  ORBDropWindowController(AppHost& host, WidgetSettings* settings, QWidget* parent = nullptr);

  void setDropped(Dropped dropped) { dropped_ = std::move(dropped); }
  // Place and look from the widget settings.
  void applySettings();

  static QPoint spotPosition(char pos, const QRect& area, const QSize& size);
  static char nearestSpot(const QPoint& topLeft, const QRect& area, const QSize& size);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QRect screenArea() const;

  AppHost& host_;
  WidgetSettings* settings_;
  Dropped dropped_;
  bool hovering_ = false;
  bool dragging_ = false;
  QPoint grab_;
};
