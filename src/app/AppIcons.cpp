/*
 * Builds the window and tray icons from the built-in resources. Each icon is loaded from its named
 * SVG plus whichever PNG sizes exist. When the SVG resource is absent, a plain icon is painted
 * instead. Resource registration runs once, on the first load.
 */
#include "app/AppIcons.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>

// The resources sit in a static library: they are brought in by name.
static void initIconResources() { Q_INIT_RESOURCE(icons); }

namespace AppIcons {
namespace {

// Paints a blue disc at five sizes. When transmitting, an orange disc is added at the lower right;
// at 32 px it is 13.76 px wide and starts at (17.6, 17.6).
QIcon drawn(bool transmitting) {
  QIcon icon;
  for (int size : {16, 22, 32, 44, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x6f, 0xb5));
    painter.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    if (transmitting) {
      painter.setBrush(QColor(0xf5, 0xa6, 0x23));
      painter.drawEllipse(QRectF(size * 0.55, size * 0.55, size * 0.43, size * 0.43));
    }
    icon.addPixmap(pixmap);
  }
  return icon;
}

QIcon load(const QString& name, std::initializer_list<int> sizes, bool transmitting) {
  // This static initialiser calls initIconResources exactly once, before the first resource
  // lookup; C++ makes that first initialisation thread-safe.
  static const bool initialised = (initIconResources(), true);
  (void)initialised;
  const QString svg = QStringLiteral(":/icons/%1.svg").arg(name);
  // Only the SVG decides between resources and the drawn icon; PNGs without an SVG are never used.
  if (!QFile::exists(svg)) return drawn(transmitting);
  QIcon icon;
  // Missing PNG sizes are skipped, and the SVG added last covers every other size.
  for (int size : sizes) {
    const QString png = QStringLiteral(":/icons/png/%1-%2.png").arg(name).arg(size);
    if (QFile::exists(png)) icon.addFile(png, QSize(size, size));
  }
  icon.addFile(svg);
  return icon;
}

}  // namespace

QIcon application(bool transmitting) {
  return load(transmitting ? QStringLiteral("ORBTransmitting") : QStringLiteral("ORB"),
              {16, 22, 24, 32, 48, 64, 128, 256}, transmitting);
}

QIcon status(bool transmitting) {
  return load(transmitting ? QStringLiteral("appTransmitting") : QStringLiteral("app"),
              {16, 22, 32, 44}, transmitting);
}

}  // namespace AppIcons
