#pragma once

#include "design/DSAccessibleItems.h"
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

// What the studio draws over the map for the selected cluster: the position to write as an
// orange photo card with its uncertainty circle, the located photos before and after as green
// and blue cards, and the inferred route between them.
struct MapGPSOverlayState {
  bool active = false;  // a cluster is selected; false draws nothing
  std::optional<MapCoordinate> target;
  QString targetPhotoPath;  // a file or a system photo library path
  QString targetCaption;
  std::optional<MapCoordinate> prevAnchor;
  QString prevPhotoPath;
  QString prevCaption;  // empty without the anchor
  std::optional<MapCoordinate> nextAnchor;
  QString nextPhotoPath;
  QString nextCaption;
  // The inferred way between the anchors (a road route or the bowed arc); empty: none.
  std::vector<MapCoordinate> route;
  double circleMeters = 0;
  // The crosshair stands for the target: no target card and no circle.
  bool hideTargetPin = false;
  bool operator==(const MapGPSOverlayState&) const = default;

  // The card radius from the cluster's: ×0.13, kept within 36–125 m.
  static double circleRadius(double clusterRadiusMeters);
  // The badge over the target card: "当前落点", "当前 · HH:mm", "已选 N 张" or "N 张 · HH:mm".
  static QString targetCaptionFor(int writeCount, const QString& shortTime);
  static MapGPSOverlayState from(const MapGPSAssistStore& store);
};

// Paints the overlay on top of the map view and lets the user place the target: a click on
// the map or a drag of the orange card sets the picked position; in the crosshair mode the map's
// centre after a pan by hand. Passes every other mouse event to the map.
class MapGPSOverlayView : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kTargetSize = 58;
  static constexpr qreal kAnchorSize = 46;
  static constexpr qreal kNearKm = 0.12;
  static constexpr qreal kLateralOffset = 46;
  static constexpr double kCircleMinMeters = 15;

  MapGPSOverlayView(mapcanvas::MapView& map, MapGPSAssistStore& store);
  const MapGPSOverlayState& state() const { return state_; }
  // Points of the cards' feet in the map's pixels (an anchor near the target stands aside), for
  // tests and hit testing.
  std::optional<QPointF> targetPoint() const;
  std::optional<QPointF> anchorPoint(bool previous) const;
  // Where an anchor's position really is (its card may stand aside).
  std::optional<QPointF> anchorTruePoint(bool previous) const;
  // The uncertainty circle's radius in pixels, none when it is not drawn.
  std::optional<qreal> circlePixels() const;
  // The crosshair's dot: the map's centre, while the panel is open in the crosshair mode.
  std::optional<QPointF> crosshairPoint() const;
  // The crosshair's label: the picked place's name, else the instruction.
  QString crosshairLabel() const;
  // The hover title of a card ("target", "prev", "next").
  static QString cardTitle(const QString& card);
  // The cards on screen as assistive technology lists them: title, badge and where they stand.
  std::vector<DSAccessibleItem> accessibleCards() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void cameraMoved();
  void panSettled();
  void drawCrosshair(QPainter& p, QPointF dot) const;
  void loadThumbs();
  QPointF pointOf(const MapCoordinate& at) const;
  // The card a point falls on ("target", "prev", "next"), for its hover title.
  QString cardAt(QPointF point) const;

  mapcanvas::MapView& map_;
  MapGPSAssistStore& store_;
  MapGPSOverlayState state_;
  QHash<QString, QImage> thumbs_;
  bool dragging_ = false;
  bool userPanned_ = false;
  class QTimer* settle_;
  QPointF dragPoint_;
  QPointF grabOffset_;  // from the pointer to the card's foot
};
