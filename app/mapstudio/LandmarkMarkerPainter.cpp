/*
 * Draws a map marker in layers, with the plate at the back, then the pictogram, the badge and the
 * name capsule, each placed from one centre point. The layout functions build on size(), so what a
 * caller measures matches what paint() draws. The pictogram comes from a cache of rendered images
 * shared behind a mutex. A pose moves and scales those images and fades the shadow, while its
 * shadow radius selects which cached image is used.
 */
#include "LandmarkMarkerPainter.h"

#include "IsometricLandmarkPictogram.h"
#include "SoftShapeShadow.h"
#include "design/DS.h"
#include "design/DSShadowCache.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <mutex>

namespace {

QColor rgb(double r, double g, double b, double a = 1) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

QFont labelFont(qreal scale) { return DS::Font::system(10.5 * scale, QFont::DemiBold, DS::Font::Design::Rounded); }
QFont badgeFont(qreal scale) { return DS::Font::system(9 * scale, QFont::Bold, DS::Font::Design::Rounded); }

// The padding is 8 points at each end and 3 above and below, times the scale. An empty label gives
// a default QSizeF, which counts as empty, and the layout functions test for that.
QSizeF labelSize(const LandmarkMarkerStyle& style) {
  if (style.label.isEmpty()) return {};
  const QFontMetricsF metrics(labelFont(style.scale));
  return {metrics.horizontalAdvance(style.label) + 16 * style.scale, metrics.height() + 6 * style.scale};
}

// Pictograms are drawn once per kind, accent, frame and pixel ratio, with the blurred shadow of
// their shape beside them, so a frame of a walk over a few dozen markers copies images only.
struct Raster {
  QImage picture;  // the canvas frame plus a margin for the shadow, at the pixel ratio
  QImage shadow;   // black, its alpha the blurred shape
  // In points, not pixels: how far in from the picture's top left corner the canvas frame begins.
  qreal margin = 0;
};

// Lookups need the lock too, because QCache reorders its entries when one is read.
std::mutex rasterMutex;
QCache<QString, Raster>& rasters() {
  // Entries are inserted at cost 1, so the limit is 160 rasters, and the least recently used go
  // first.
  static QCache<QString, Raster> cache(160);
  return cache;
}

// Returns a copy, which is cheap because QImage shares its pixels and which stays valid if the
// entry is evicted later. A miss draws under the lock, so two threads asking for the same raster
// do not both draw it.
Raster rasterFor(HandDrawnLandmarkKind kind, const QColor& accent, QSizeF frame, qreal radius, qreal dpr) {
  // Spring animation passes many radii in between; half points are close enough.
  radius = std::round(radius * 2) / 2;
  // Holds what the pixels depend on. A radius of 6.3 has become 6.5 by now, so a spring passing
  // through nearby values reuses one raster.
  const QString key = QStringLiteral("%1|%2|%3x%4|%5|%6")
                          .arg(int(kind))
                          .arg(accent.rgba(), 0, 16)
                          .arg(frame.width(), 0, 'f', 2)
                          .arg(frame.height(), 0, 'f', 2)
                          .arg(radius, 0, 'f', 1)
                          .arg(dpr, 0, 'f', 2);
  std::lock_guard lock(rasterMutex);
  if (const Raster* cached = rasters().object(key)) return *cached;
  auto* raster = new Raster;
  // A radius of 4 gives 6 + 8 = 14 points, and 9 gives 14 + 8 = 22.
  raster->margin = std::ceil(radius * 1.5) + 8;
  const QSizeF full = frame + QSizeF(2 * raster->margin, 2 * raster->margin);
  // A 68 by 64 frame with a margin of 14 is 96 by 92 points, or 192 by 184 pixels at ratio 2.
  raster->picture = QImage((full * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels until it is filled.
  raster->picture.fill(Qt::transparent);
  raster->picture.setDevicePixelRatio(dpr);
  {
    // The block ends this painter before the picture is read for its shadow.
    QPainter p(&raster->picture);
    IsometricLandmarkPictogram::drawInCanvas(p, QRectF(QPointF(raster->margin, raster->margin), frame), kind, accent);
  }
  raster->shadow = SoftShapeShadow::of(raster->picture, radius);
  // Copied first, because insert() hands the raster to the cache.
  const Raster copy = *raster;
  rasters().insert(key, raster, 1);
  return copy;
}

}  // namespace

// Selection alone takes hover's darker shadow but keeps the resting radius and offset.
LandmarkMarkerPose LandmarkMarkerPose::of(bool hovered, bool highlighted) {
  LandmarkMarkerPose pose;
  pose.shadowOpacity = hovered || highlighted ? 0.26 : 0.14;
  pose.shadowRadius = hovered ? 9 : 4;
  pose.shadowOffset = hovered ? QPointF(1.5, 7) : QPointF(0, 3);
  pose.grow = hovered ? 1.15 : highlighted ? 1.09 : 1;
  pose.lift = hovered ? 5 : highlighted ? 2 : 0;
  return pose;
}

// t is not clamped, so a spring overshooting to 1.1 carries a lift from 0 to 5 on to 5.5. Only the
// radius is held at zero or above.
LandmarkMarkerPose LandmarkMarkerPose::interpolated(const LandmarkMarkerPose& a, const LandmarkMarkerPose& b, qreal t) {
  const auto mix = [t](qreal x, qreal y) { return x + (y - x) * t; };
  LandmarkMarkerPose pose;
  pose.lift = mix(a.lift, b.lift);
  pose.grow = mix(a.grow, b.grow);
  pose.shadowOpacity = mix(a.shadowOpacity, b.shadowOpacity);
  pose.shadowRadius = std::max<qreal>(0, mix(a.shadowRadius, b.shadowRadius));
  pose.shadowOffset = a.shadowOffset + (b.shadowOffset - a.shadowOffset) * t;
  return pose;
}

// At scale 1 an 80 by 20 label gives 80 by 86: 64 + 2 + 20 high. The spacing does not scale.
QSizeF LandmarkMarkerPainter::size(const LandmarkMarkerStyle& style) {
  const QSizeF marker(68 * style.scale, 64 * style.scale);
  const QSizeF label = labelSize(style);
  if (label.isEmpty()) return marker;
  return {std::max(marker.width(), label.width()), marker.height() + kSpacing + label.height()};
}

// The column is centred as a whole, so a label pushes the canvas up: with a height of 86 around y
// = 100 it starts at 57, without a label at 68.
QRectF LandmarkMarkerPainter::canvasRect(QPointF centre, const LandmarkMarkerStyle& style) {
  const QSizeF whole = size(style);
  return {centre.x() - 34 * style.scale, centre.y() - whole.height() / 2, 68 * style.scale, 64 * style.scale};
}

QRectF LandmarkMarkerPainter::labelRect(QPointF centre, const LandmarkMarkerStyle& style) {
  const QSizeF label = labelSize(style);
  if (label.isEmpty()) return {};
  const QRectF canvas = canvasRect(centre, style);
  return {centre.x() - label.width() / 2, canvas.bottom() + kSpacing, label.width(), label.height()};
}

// At scale 1 the 18-point badge reaches 33 points right of the canvas centre, 5 beyond the plate's
// edge at 28.
QPointF LandmarkMarkerPainter::badgeCentre(QPointF centre, const LandmarkMarkerStyle& style) {
  return canvasRect(centre, style).center() + QPointF(24 * style.scale, -16 * style.scale);
}

void LandmarkMarkerPainter::paintPictogram(QPainter& painter, const QRectF& rect, HandDrawnLandmarkKind kind,
                                           const QColor& accent, const LandmarkMarkerPose& pose) {
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // Large exports draw directly at their own scale rather than from the cache's pixel ratio.
  const qreal scale = std::max<qreal>(1, std::hypot(painter.transform().m11(), painter.transform().m12()));
  // The scale is the length of the transformed x axis, so rotation does not change it. Growth is
  // left out: a hovered picture is stretched from the same raster.
  const Raster raster = rasterFor(kind, accent, rect.size(), pose.shadowRadius, dpr * scale);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Grow about the bottom centre, then lift.
  const QPointF anchor(rect.center().x(), rect.bottom());
  // The lift stays outside the scaling, so 5 points remain 5 and do not become 5.75.
  painter.translate(anchor + QPointF(0, -pose.lift));
  painter.scale(pose.grow, pose.grow);
  painter.translate(-anchor);
  const QPointF origin = rect.topLeft() - QPointF(raster.margin, raster.margin);
  const qreal opacity = painter.opacity();
  // Multiplied into the caller's opacity, so a faded marker fades its shadow as well.
  painter.setOpacity(opacity * pose.shadowOpacity);
  painter.drawImage(origin + pose.shadowOffset, raster.shadow);
  painter.setOpacity(opacity);
  painter.drawImage(origin, raster.picture);
  painter.restore();
}

void LandmarkMarkerPainter::paint(QPainter& painter, QPointF centre, HandDrawnLandmarkKind kind,
                                  const LandmarkMarkerStyle& style, const LandmarkMarkerPose& pose) {
  const qreal s = style.scale;
  const QRectF canvas = canvasRect(centre, style);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);

  // Plate.
  const QRectF plate(canvas.center().x() - 28 * s, canvas.center().y() - 26 * s - 3 * s, 56 * s, 52 * s);
  DSShadowCache::paint(painter, plate, 16 * s, 4, QPointF(0, 2), rgb(0, 0, 0, 0.12));
  painter.setPen(Qt::NoPen);
  painter.setBrush(rgb(1, 1, 1, 0.92));
  painter.drawRoundedRect(plate, 16 * s, 16 * s);

  paintPictogram(painter, canvas, kind, style.accent, pose);

  // Badge.
  const QPointF badge = badgeCentre(centre, style);
  const qreal d = 18 * s;
  const QRectF disc(badge.x() - d / 2, badge.y() - d / 2, d, d);
  DSShadowCache::paint(painter, disc, d / 2, 2, QPointF(0, 1), rgb(0, 0, 0, 0.14));
  // Tests whether a number is set, so a badge of 0 still shows its digit.
  painter.setBrush(style.badgeNumber ? style.accent : rgb(0.91, 0.5, 0.54));
  painter.drawEllipse(disc);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, 1.6));
  // Inset by half the 1.6 pen, which puts the stroke's outer edge on the disc's edge.
  painter.drawEllipse(disc.adjusted(0.8, 0.8, -0.8, -0.8));  // an inner border
  if (style.badgeNumber) {
    painter.setPen(Qt::white);
    painter.setFont(badgeFont(s));
    painter.drawText(disc, Qt::AlignCenter, QString::number(*style.badgeNumber));
  } else {
    const qreal q = 6.5 * s;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(badge.x() - q / 2, badge.y() - q / 2, q, q), 1.5 * s, 1.5 * s);
  }

  // Label capsule; outside text is drawn as plain text.
  const QRectF label = labelRect(centre, style);
  if (!label.isEmpty()) {
    const qreal r = label.height() / 2;
    DSShadowCache::paint(painter, label, r, 4, QPointF(0, 2), rgb(0, 0, 0, 0.12));
    painter.setBrush(style.highlighted ? style.accent : rgb(0.995, 0.985, 0.962, 0.95));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(label, r, r);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(style.highlighted ? rgb(1, 1, 1, 0.75) : rgb(0.25, 0.22, 0.18, 0.16), 0.9));
    painter.drawRoundedRect(label.adjusted(0.45, 0.45, -0.45, -0.45), r - 0.45, r - 0.45);
    painter.setPen(style.highlighted ? QColor(Qt::white) : rgb(0.17, 0.16, 0.15));
    painter.setFont(labelFont(s));
    painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, style.label);
  }
  painter.restore();
}
