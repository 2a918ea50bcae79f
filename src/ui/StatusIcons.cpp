/*
 * Draws each named status icon on demand. A name is matched against a fixed table of looks, and
 * the match yields a transparent pixmap with a filled disc in the look's colour and a white glyph
 * on it. All shapes are laid out in a 16-unit box that is scaled to the requested size.
 */
#include "ui/StatusIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

enum class Glyph { Play, Up, Down, Check, Bang, Clock, Slash, Equal, Dash };

struct Look {
  const char* name;
  QColor fill;
  Glyph glyph;
};

// Names are matched exactly and case-sensitively, and the first matching entry wins.
const Look kLooks[] = {
    {"icnRunning", QColor(0x1e, 0x6f, 0xd9), Glyph::Play},
    {"icnUploading", QColor(0x1e, 0x6f, 0xd9), Glyph::Up},
    {"icnDownloading", QColor(0x0f, 0x8a, 0x8a), Glyph::Down},
    {"icnComplete", QColor(0x2e, 0x9e, 0x44), Glyph::Check},
    {"icnIncomplete", QColor(0xd9, 0x3a, 0x2b), Glyph::Bang},
    {"icnWait", QColor(0x8a, 0x8f, 0x98), Glyph::Clock},
    {"icnExcluded", QColor(0x8a, 0x8f, 0x98), Glyph::Slash},
    {"icnNodifference", QColor(0x5c, 0xa8, 0x6b), Glyph::Equal},
    {"icnUnexecuted", QColor(0xb0, 0x7a, 0x1c), Glyph::Dash},
};

// Draws in a 16 by 16 box.
void drawGlyph(QPainter& p, Glyph glyph) {
  // This is the default stroke for every glyph; the Play and Bang cases switch to a white fill for
  // their solid parts.
  QPen pen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (glyph) {
    case Glyph::Play: {
      QPainterPath path;
      path.moveTo(6.3, 4.6);
      path.lineTo(11.6, 8);
      path.lineTo(6.3, 11.4);
      path.closeSubpath();
      p.setBrush(Qt::white);
      p.setPen(QPen(Qt::white, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPath(path);
      break;
    }
    case Glyph::Up:
      p.drawLine(QPointF(8, 11.8), QPointF(8, 4.4));
      p.drawPolyline(QPolygonF({QPointF(4.8, 7.4), QPointF(8, 4.2), QPointF(11.2, 7.4)}));
      break;
    case Glyph::Down:
      p.drawLine(QPointF(8, 4.2), QPointF(8, 11.6));
      p.drawPolyline(QPolygonF({QPointF(4.8, 8.6), QPointF(8, 11.8), QPointF(11.2, 8.6)}));
      break;
    case Glyph::Check:
      p.drawPolyline(QPolygonF({QPointF(4.6, 8.3), QPointF(7.0, 10.7), QPointF(11.6, 5.6)}));
      break;
    case Glyph::Bang:
      p.drawLine(QPointF(8, 4.2), QPointF(8, 8.8));
      p.setBrush(Qt::white);
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(8, 11.6), 1.1, 1.1);
      break;
    case Glyph::Clock:
      p.drawLine(QPointF(8, 8), QPointF(8, 4.6));
      p.drawLine(QPointF(8, 8), QPointF(10.8, 9.6));
      break;
    case Glyph::Slash:
      p.drawEllipse(QPointF(8, 8), 3.6, 3.6);
      p.drawLine(QPointF(5.5, 10.5), QPointF(10.5, 5.5));
      break;
    case Glyph::Equal:
      p.drawLine(QPointF(4.8, 6.5), QPointF(11.2, 6.5));
      p.drawLine(QPointF(4.8, 9.5), QPointF(11.2, 9.5));
      break;
    case Glyph::Dash:
      p.drawLine(QPointF(4.8, 8), QPointF(11.2, 8));
      break;
  }
}

}  // namespace

QPixmap StatusIcons::pixmap(const QString& name, int size, qreal ratio) {
  for (const Look& look : kLooks) {
    if (name != QLatin1String(look.name)) continue;
    // The pixel size is the logical size times the ratio, and the ratio set on the pixmap makes it
    // paint at the logical size. For example, size 16 at ratio 2 gives a 32 by 32 pixmap shown as
    // 16 by 16.
    QPixmap image(QSize(size, size) * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling by size/16 lets the fixed coordinates serve every size: at size 24 each unit is 1.5
    // pixels.
    p.scale(size / 16.0, size / 16.0);
    p.setPen(Qt::NoPen);
    p.setBrush(look.fill);
    // The disc spans 0.5 to 15.5 within the 16-unit box.
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    drawGlyph(p, look.glyph);
    return image;
  }
  // Unknown names give a null pixmap.
  return QPixmap();
}
