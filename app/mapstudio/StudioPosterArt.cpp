#include "StudioPosterArt.h"

#include "WatercolorMapStylizer.h"
#include "WatercolorPaperAtmosphereOverlay.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

// The marker, figure, backdrop and compass are stand-ins until the studio's drawing pieces are
// in: plain shapes in the right places and sizes, so the composition, hit areas and export can be
// built and checked around them.
namespace StudioPosterArt {

QColor color(const MapPaintColor& paint, double opacity) {
  return QColor::fromRgbF(float(paint.red), float(paint.green), float(paint.blue), float(opacity));
}

QRectF markerHitRect(QPointF centre, const Marker& marker) {
  const double s = marker.scale;
  return QRectF(centre.x() - 34 * s, centre.y() - 30 * s, 68 * s, 64 * s);
}

void drawMarker(QPainter& painter, QPointF centre, const Marker& p) {
  const QPointF base = centre + QPointF(0, 18 * p.scale);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double lift = p.highlighted ? 6 : p.hovered ? 4 : 0;
  const double grow = p.highlighted ? 1.12 : p.hovered ? 1.08 : 1;
  const double s = p.scale * grow;
  const QPointF b(base.x(), base.y() - lift);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 40));
  painter.drawEllipse(QPointF(base.x(), base.y() + 2), 18 * p.scale, 6 * p.scale);
  painter.setBrush(QColor(255, 255, 255, 240));
  painter.drawRoundedRect(QRectF(b.x() - 22 * s, b.y() - 40 * s, 44 * s, 40 * s), 10 * s, 10 * s);
  painter.setBrush(p.accent);
  QPainterPath house;
  house.moveTo(b.x() - 12 * s, b.y() - 8 * s);
  house.lineTo(b.x() - 12 * s, b.y() - 22 * s);
  house.lineTo(b.x(), b.y() - 33 * s);
  house.lineTo(b.x() + 12 * s, b.y() - 22 * s);
  house.lineTo(b.x() + 12 * s, b.y() - 8 * s);
  house.closeSubpath();
  painter.drawPath(house);
  if (p.badgeNumber) {
    painter.setBrush(p.accent.darker(115));
    const QRectF badge(b.x() + 10 * s, b.y() - 46 * s, 16 * s, 16 * s);
    painter.drawEllipse(badge);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSizeF(8.5 * s);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(badge, Qt::AlignCenter, QString::number(*p.badgeNumber));
  }
  if (!p.label.isEmpty()) {
    QFont font = painter.font();
    font.setPointSizeF(8.5 * p.scale);
    font.setBold(true);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QString text = metrics.elidedText(p.label, Qt::ElideRight, 120 * p.scale);
    const double w = metrics.horizontalAdvance(text) + 12 * p.scale;
    const QRectF capsule(base.x() - w / 2, base.y() + 4 * p.scale, w, metrics.height() + 4 * p.scale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 232));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setPen(QColor::fromRgbF(0.22f, 0.21f, 0.20f));
    painter.drawText(capsule, Qt::AlignCenter, text);
  }
  painter.restore();
}

void drawWalker(QPainter& painter, const std::optional<QPointF>& position, double stepPhase, bool facingLeft,
                const QColor& accent) {
  if (!position) return;
  const QPointF center = *position + QPointF(24, -8);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double c = center.x(), g = center.y() - 24 + 0.84 * 48;
  const double swing = std::sin(stepPhase), bob = std::abs(swing) * 2.4, d = facingLeft ? -1 : 1;
  painter.setPen(Qt::NoPen);
  QColor shadow = accent;
  shadow.setAlphaF(0.28f);
  painter.setBrush(shadow);
  painter.drawEllipse(QRectF(c - 13, g - 4, 26, 9));
  painter.setBrush(QColor(255, 255, 255, 235));
  painter.drawRoundedRect(QRectF(c - 12, g - 38 - bob, 24, 42), 12, 12);
  painter.setBrush(accent);
  painter.drawRoundedRect(QRectF(facingLeft ? c + 1.5 : c - 8.5, g - 23 - bob, 7, 10), 2.5, 2.5);
  const QColor ink = QColor::fromRgbF(0.18f, 0.17f, 0.16f);
  painter.setBrush(ink);
  painter.drawEllipse(QRectF(c - 4, g - 33 - bob, 8, 8));
  painter.setPen(QPen(ink, 2.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF hip(c - d, g - 12 - bob);
  painter.drawLine(QPointF(c, g - 25 - bob), hip);
  painter.drawLine(hip, QPointF(c + 5.5 * swing, g));
  painter.drawLine(hip, QPointF(c - 5.5 * swing, g));
  painter.drawLine(QPointF(c, g - 22 - bob), QPointF(c + d * (1.65 * swing + 5.5), g - 15 - bob));
  painter.restore();
}

void drawBackdrop(QPainter& painter, QSizeF size, MapRegionTheme, const QColor& accent) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QColor outer = accent;
  outer.setAlphaF(0.55f);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(outer, 2.2));
  painter.drawRoundedRect(QRectF(QPointF(10, 10), size - QSizeF(20, 20)), 10, 10);
  outer.setAlphaF(0.3f);
  painter.setPen(QPen(outer, 1));
  painter.drawRoundedRect(QRectF(QPointF(16, 16), size - QSizeF(32, 32)), 8, 8);
  painter.restore();
}

void drawCompass(QPainter& painter, const QRectF& rect, const QColor& accent) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(accent, 1.4));
  painter.setBrush(QColor::fromRgbF(0.992f, 0.98f, 0.955f, 0.92f));
  painter.drawEllipse(rect.adjusted(2, 2, -2, -2));
  const QPointF c = rect.center();
  const double r = rect.width() / 2 - 7;
  QPainterPath needle;
  needle.moveTo(c.x(), c.y() - r);
  needle.lineTo(c.x() + 4, c.y());
  needle.lineTo(c.x(), c.y() + r);
  needle.lineTo(c.x() - 4, c.y());
  needle.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(accent);
  painter.drawPath(needle);
  painter.restore();
}

void drawPaperAtmosphere(QPainter& painter, QSizeF size, bool dark, double intensity) {
  WatercolorPaperAtmosphereOverlay::paint(painter, QRectF(QPointF(), size), dark, intensity);
}

QImage stylize(const QImage& snapshot, MapRegionTheme theme, bool night, const QString& cacheKey) {
  return WatercolorMapStylizer::stylize(snapshot, theme, night,
                                        cacheKey.isEmpty() ? std::nullopt : std::optional<QString>(cacheKey));
}


}  // namespace StudioPosterArt
