#pragma once
#include <QPixmap>
#include <QString>

// The status images of the run and state windows ("icnRunning", "icnComplete", ...), drawn by
// the program itself so that they need no image files or plug-ins. Main thread only.
class StatusIcons {
 public:
  // The image of `name` at `size` logical pixels for `ratio` device pixels per pixel; a null
  // pixmap for an unknown name.
  static QPixmap pixmap(const QString& name, int size, qreal ratio = 1.0);
};
