#pragma once

#include "vision/HandDrawnLandmarkKind.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

// How a landmark marker is lifted for hover and selection. Springs animate between two poses
// with interpolated(); the poses themselves are fixed.
struct LandmarkMarkerPose {
  qreal lift = 0;   // points the pictogram moves up
  qreal grow = 1;   // scale of the pictogram about its bottom centre
  qreal shadowOpacity = 0.14;
  qreal shadowRadius = 4;
  QPointF shadowOffset{0, 3};

  // Hover wins over selection for lift, size and shadow.
  static LandmarkMarkerPose of(bool hovered, bool highlighted);
  static LandmarkMarkerPose interpolated(const LandmarkMarkerPose& from, const LandmarkMarkerPose& to, qreal t);
};

// What a marker shows besides its pictogram.
struct LandmarkMarkerStyle {
  QString label;                  // empty: no label capsule
  std::optional<int> badgeNumber; // none: a rose badge with a small white square
  QColor accent;
  qreal scale = 1;                // plate, canvas frame, badge and label; never the pictogram
  bool highlighted = false;       // label colours of the selected marker
};

// The marker of a stop or landmark on the illustrated map: the pictogram on a white rounded
// plate, a corner badge and an optional name capsule below, laid out as one centred column.
class LandmarkMarkerPainter {
 public:
  static constexpr qreal kSpacing = 2;

  // The whole marker's size (column of the marker and its label).
  static QSizeF size(const LandmarkMarkerStyle& style);
  // Where the marker's parts lie when the column is centred on `centre`.
  static QRectF canvasRect(QPointF centre, const LandmarkMarkerStyle& style);
  static QRectF labelRect(QPointF centre, const LandmarkMarkerStyle& style);
  static QPointF badgeCentre(QPointF centre, const LandmarkMarkerStyle& style);

  // Paints the marker centred on `centre`.
  static void paint(QPainter& painter, QPointF centre, HandDrawnLandmarkKind kind, const LandmarkMarkerStyle& style,
                    const LandmarkMarkerPose& pose = {});
  // The pictogram alone, its canvas frame being `rect` (base point at 0.5 w, 0.8 h), with the
  // pose's shadow, lift and growth.
  static void paintPictogram(QPainter& painter, const QRectF& rect, HandDrawnLandmarkKind kind, const QColor& accent,
                             const LandmarkMarkerPose& pose = {});
};
