#include "WatercolorPaperAtmosphereOverlay.h"

#include "WatercolorPaperTextureCache.h"

#include <QLinearGradient>
#include <QPainter>

void WatercolorPaperAtmosphereOverlay::paint(QPainter& painter, const QRectF& area, bool isDark, double intensity) {
  if (area.isEmpty()) return;
  painter.save();
  painter.setClipRect(area, Qt::IntersectClip);
  const QImage tile = WatercolorPaperTextureCache::shared().tileImage(isDark);
  painter.setOpacity(intensity);
  painter.setCompositionMode(isDark ? QPainter::CompositionMode_SoftLight : QPainter::CompositionMode_Multiply);
  // Repeated at its own size from the area's corner, never scaled.
  QBrush paper(tile);
  paper.setTransform(QTransform::fromTranslate(area.left(), area.top()));
  painter.fillRect(area, paper);
  painter.setOpacity(1);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QLinearGradient light(area.topLeft(), area.bottomRight());
  if (isDark) {
    light.setColorAt(0, QColor::fromRgbF(0.10f, 0.14f, 0.22f, 0.06f));
    light.setColorAt(0.5, Qt::transparent);
    light.setColorAt(1, QColor::fromRgbF(0.08f, 0.11f, 0.18f, 0.08f));
  } else {
    light.setColorAt(0, QColor::fromRgbF(0.97f, 0.93f, 0.85f, 0.08f));
    light.setColorAt(0.5, Qt::transparent);
    light.setColorAt(1, QColor::fromRgbF(0.94f, 0.89f, 0.80f, 0.09f));
  }
  painter.fillRect(area, light);
  painter.restore();
}
