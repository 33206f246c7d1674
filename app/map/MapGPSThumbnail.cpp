#include "MapGPSThumbnail.h"

#include "MapGPSPalette.h"
#include "design/DS.h"
#include "design/SymbolRegistry.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

void MapGPSThumbnail::paint(QPainter& p, const QRectF& frame, const QImage& image, qreal radius) {
  QPainterPath clip;
  clip.addRoundedRect(frame, radius, radius);
  p.save();
  p.setClipPath(clip, Qt::IntersectClip);
  p.fillRect(frame, MapGPSPalette::placeholder);
  if (!image.isNull()) {
    const QSizeF scaled = QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(frame.center().x() - scaled.width() / 2, frame.center().y() - scaled.height() / 2, scaled.width(),
                       scaled.height()),
                image);
  } else {
    // The secondary ink at 45 %; the beige is light in both appearances, so the light one.
    const qreal side = std::min<qreal>(13, std::min(frame.width(), frame.height()) * 0.5);
    QColor ink = DS::System::secondaryLabel.resolve(false);
    ink.setAlphaF(ink.alphaF() * 0.45f);
    SymbolRegistry::paint(p, QRectF(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side),
                          QStringLiteral("photo"), ink);
  }
  p.restore();
}
