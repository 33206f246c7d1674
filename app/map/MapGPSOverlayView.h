#pragma once

#include "vision/MapCoordinate.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>

class QPainter;

#include <optional>
#include <vector>

class MapGPSAssistStore;
namespace mapcanvas {
class MapView;
}

// What the studio draws over the map for the chosen cluster: the proposed position as an
// orange photo card with its accuracy circle, the located photos before and after as green
// and blue cards, and the dashed line through them.
struct MapGPSOverlayState {
  std::optional<MapCoordinate> target;
  std::optional<MapCoordinate> prevAnchor;
  std::optional<MapCoordinate> nextAnchor;
  QString targetPath;
  QString prevPath;
  QString nextPath;
  double circleMeters = 0;
  // The inferred way between the anchors (a road route or the bowed arc); empty: none.
  std::vector<MapCoordinate> route;
  bool operator==(const MapGPSOverlayState&) const = default;

  // The card radius from the cluster's: ×0.13, kept within 36–125 m.
  static double circleRadius(double clusterRadiusMeters);
  static MapGPSOverlayState from(const MapGPSAssistStore& store);
};

// Paints the overlay on top of the map view and lets the user place the target: a click on
// the map or a drag of the orange card sets the picked position. Passes every other mouse
// event to the map.
class MapGPSOverlayView : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kTargetSize = 58;
  static constexpr qreal kAnchorSize = 46;
  static constexpr qreal kNearKm = 0.12;
  static constexpr qreal kLateralOffset = 46;

  MapGPSOverlayView(mapcanvas::MapView& map, MapGPSAssistStore& store);
  const MapGPSOverlayState& state() const { return state_; }
  // Card centres in the map's pixels, for tests and hit testing.
  std::optional<QPointF> targetPoint() const;
  std::optional<QPointF> anchorPoint(bool previous) const;
  // The crosshair's dot: the map's centre, while the pan pick mode is on.
  std::optional<QPointF> crosshairPoint() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void cameraMoved();
  void panSettled();
  void drawCrosshair(QPainter& p, QPointF dot) const;
  void loadThumbs();
  QPointF cardTip(const MapCoordinate& at) const;

  mapcanvas::MapView& map_;
  MapGPSAssistStore& store_;
  MapGPSOverlayState state_;
  QHash<QString, QImage> thumbs_;
  bool dragging_ = false;
  bool userPanned_ = false;
  class QTimer* settle_;
  QPointF dragPoint_;
  QPointF grabOffset_;  // from the pointer to the card's tip
};
