#pragma once

#include "vision/MapRegionTheme.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

class QPainter;

// The poster's decoration between the watercolour map and the pins: a double frame and one
// line drawing of the region (waves, maple leaves and gold flakes for Japan; ink mountains,
// a cloud and birds for China; eucalyptus for the south; Roman columns and sun rays for
// Europe; a dashed compass ring otherwise). No randomness: every scatter is fixed arithmetic.
class RegionalBackdropPainter {
 public:
  // The area is `size` from the painter's origin.
  static void paint(QPainter& painter, QSizeF size, MapRegionTheme theme, const QColor& accent);

  static void paintFrame(QPainter& painter, QSizeF size, const QColor& accent);
  static void paintJapanUkiyoeMaple(QPainter& painter, QSizeF size);
  static void paintChinaInkMountain(QPainter& painter, QSizeF size);
  static void paintSouthernEucalyptus(QPainter& painter, QSizeF size);
  static void paintEuropeRomanRelief(QPainter& painter, QSizeF size);
  static void paintEditorialCompass(QPainter& painter, QSizeF size);

  // Centres of the Japanese wave arcs (three arcs each), row A then row B.
  static std::vector<QPointF> japanWaveCentres(QSizeF size);
  // Top-left corners of the eighteen gold flakes.
  static std::vector<QPointF> japanFlakes(QSizeF size);
};

// The small round compass of the poster's top bar.
class CompassRoseBadge {
 public:
  static constexpr qreal kNeedleHalf = 13;

  static void paint(QPainter& painter, const QRectF& frame, const QColor& accent);
};
