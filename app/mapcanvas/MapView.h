#pragma once

#include "mapcanvas/Annotation.h"
#include "mapcanvas/AnnotationLayer.h"
#include "mapcanvas/AnnotationView.h"
#include "mapcanvas/Camera.h"
#include "mapcanvas/CameraFlight.h"
#include "mapcanvas/ClusterAnnotation.h"
#include "mapcanvas/Overlay.h"
#include "mapcanvas/OverlayLayer.h"
#include "mapcanvas/OverlayRenderer.h"
#include "mapcanvas/ScaledTileCache.h"
#include "mapcanvas/TileCache.h"
#include "mapcanvas/TileLayer.h"
#include "mapcanvas/Viewport.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace mapcanvas {

class MapViewDelegate;

// A flat, north-up map of the world: the program's base map (the offline world, or the tile server
// the user switched on, over the offline world), overlays in two levels, and annotations drawn by
// the map itself through views from its delegate, clustered when they would overlap.
//
// The user pans by dragging (a fast drag flicks on), zooms with the wheel around the cursor, with
// Ctrl+wheel or a pinch, by double-click and with +/−, and pans a touchpad with two fingers or the
// view with the arrow keys. Each of those reports regionWillChange(false) once before and
// regionDidChange(false) once after; an animated setCamera reports (true) around its flight, and
// an immediate one (false). Paint order: background, base tiles, overlays above roads, place
// names, overlays above labels, the footnote, annotation views (selected and dragged ones on
// top), all at mapAlpha().
class MapView : public QWidget {
  Q_OBJECT
 public:
  explicit MapView(QWidget* parent = nullptr, std::shared_ptr<TileCache> tiles = nullptr);
  ~MapView() override;

  // Not owned; may be null.
  void setDelegate(MapViewDelegate* delegate) { delegate_ = delegate; }
  MapViewDelegate* delegate() const { return delegate_; }

  // --- camera
  Camera camera() const;
  // Animated moves fly (zooming out and in again for a long hop); a move to where the map already
  // is does nothing. Set before the view has a size, the camera applies once it has one.
  void setCamera(const Camera& camera, bool animated);
  // An animated move that lasts at most maxSeconds, however far it goes: the map's own length
  // grows with the hop (up to 2.4 s), which is too slow for a move the user asked for.
  void setCamera(const Camera& camera, bool animated, double maxSeconds);
  Coordinate centerCoordinate() const;
  void setCenterCoordinate(Coordinate center, bool animated);
  MapRect visibleMapRect() const { return viewport_.visibleMapRect(); }
  // Shows a map area whole, with a margin in pixels around it.
  void setVisibleMapRect(const MapRect& rect, QMarginsF padding, bool animated);
  double zoomLevel() const { return viewport_.zoom(); }
  const Viewport& viewport() const { return viewport_; }
  // A camera flight is under way.
  bool isAnimating() const { return flight_.has_value(); }
  // How long the flight under way takes, in seconds; 0 when none is.
  double flightSeconds() const { return flight_ ? flight_->durationSeconds : 0; }
  // A user gesture is under way (drag, flick, wheel, pinch, key or double-click zoom).
  bool isUserInteracting() const { return gestureDepth_ > 0; }

  QPointF pointFor(Coordinate coordinate) const;
  QPointF pointForMapPoint(MapPoint point) const;
  Coordinate coordinateFor(QPointF point) const;

  // --- annotations
  void addAnnotation(const AnnotationPtr& annotation) { addAnnotations({annotation}); }
  void addAnnotations(const std::vector<AnnotationPtr>& annotations);
  void removeAnnotation(const AnnotationPtr& annotation) { removeAnnotations({annotation}); }
  void removeAnnotations(const std::vector<AnnotationPtr>& annotations);
  // In the order they were added.
  const std::vector<AnnotationPtr>& annotations() const { return annotations_.annotations(); }
  // What is drawn: annotations that stand alone and clusters.
  std::vector<AnnotationPtr> displayedAnnotations() const { return annotations_.displayed(); }
  // The view of an annotation or cluster near the visible area; null when it has none.
  AnnotationView* viewFor(const Annotation* annotation) const;
  // A view that left the map, for the delegate to configure again.
  std::unique_ptr<AnnotationView> dequeueReusableView(const QString& reuseIdentifier);
  void selectAnnotation(const AnnotationPtr& annotation, bool animated);
  void deselectAnnotation(const Annotation* annotation, bool animated);
  AnnotationPtr selectedAnnotation() const { return annotations_.selected(); }
  // Annotations closer than this on screen cluster (44 pixels, a large pin).
  void setClusterRadius(double pixels);
  // Groups annotations now instead of at the next turn of the event loop.
  void layoutAnnotationsNow();

  // --- overlays
  void addOverlay(const OverlayPtr& overlay, OverlayLevel level = OverlayLevel::AboveRoads);
  void addOverlays(const std::vector<OverlayPtr>& overlays, OverlayLevel level = OverlayLevel::AboveRoads);
  // At a place in its level's drawing order (0 draws first).
  void insertOverlay(const OverlayPtr& overlay, int index, OverlayLevel level = OverlayLevel::AboveRoads);
  void removeOverlay(const OverlayPtr& overlay) { removeOverlays({overlay}); }
  void removeOverlays(const std::vector<OverlayPtr>& overlays);
  // Above-roads overlays first, each level in drawing order.
  std::vector<OverlayPtr> overlays() const;
  std::vector<OverlayPtr> overlays(OverlayLevel level) const;
  // The overlay's renderer once it has been drawn, else null.
  OverlayRenderer* rendererFor(const Overlay* overlay) const;

  // --- look
  double mapAlpha() const { return alpha_; }
  void setMapAlpha(double alpha);
  void setShowsPlaceLabels(bool shows);
  // Follows the program's appearance unless set.
  void setDarkAppearance(std::optional<bool> dark);
  bool isDark() const;
  TileCache& tileCache() const { return *tiles_; }
  // What the plate in the corner under the map says, a line each: while tiles of the view failed,
  // why and that the offline map shows there; last, the tile server's credit, or what the offline
  // map lacks at this scale. Empty when there is nothing to say.
  QString footnote() const;
  // Room kept free between the footnote and the view's edges (8 points by default).
  void setFootnoteMargins(QMargins margins);
  // Bytes of the view's own pictures (tiles scaled to the zoom, overlays), besides the tile cache.
  qint64 pictureBytes() const;

  // --- test hooks
  // Off: animated moves and zooms end at the next turn of the event loop, still reported animated.
  void setAnimationsEnabled(bool enabled) { animationsEnabled_ = enabled; }
  // The delegate events in order, e.g. "regionWillChange(false)", "didFinishRendering(true)".
  QStringList eventLog() const { return eventLog_; }
  void clearEventLog() { eventLog_.clear(); }

 signals:
  // A click (press and release within a few pixels) on the map that hit no annotation view.
  void clicked(QPointF position);
  // Every change of the visible region, each frame.
  void cameraChanged();
  void eventLogged(const QString& event);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct OverlayEntry {
    OverlayPtr overlay;
    std::unique_ptr<OverlayRenderer> renderer;
  };
  struct Press {
    QPointF start;
    QPointF last;
    AnnotationPtr annotation;  // pressed view's annotation, or none for the map
    QPointF grabOffset;        // press point − annotation point
    Coordinate dragOrigin;
    bool panning = false;
    bool dragging = false;
    bool cancelled = false;  // a camera move took over; ignore until release
  };

  // Camera and gestures.
  void applyViewport(const Viewport& viewport);
  void beginGesture();
  void endGesture();
  void settle();
  void cancelUserMotion();
  void startFlight(const Viewport& target, double maxSeconds);
  void finishFlight(bool reachTarget);
  void zoomAround(double targetZoom, QPointF anchor, bool burst);
  void zoomKeepingAnchor(double zoom, QPointF anchor);
  // Moves the map's content by a distance on screen.
  void panBy(QPointF delta);
  void cancelDrag();
  void styleChanged();
  // Opens or extends a run of wheel, touchpad, pinch or key events, which ends 180 ms after the last.
  void touchBurst();
  void closeBurst();
  double seconds() const { return clock_.nsecsElapsed() / 1e9; }
  void onMotionTick();
  void updateMotionTimer();

  // Annotations.
  void syncViews();
  void setDragState(AnnotationView& view, DragState state);
  friend class AnnotationLayer;

  // Overlays and base map.
  std::vector<OverlayEntry>& level(OverlayLevel level) { return overlays_[level == OverlayLevel::AboveRoads ? 0 : 1]; }
  void drawOverlays(QPainter& painter, int level);
  // An overlay came, went or changed its look.
  void overlaysChanged();
  friend class OverlayRenderer;
  std::unique_ptr<OverlayRenderer> makeRenderer(const OverlayPtr& overlay);
  void requestTiles();
  void requestFallbackTiles();
  void attachTiles();
  // Draws from another cache from now on (the program's base map changed).
  void useTiles(std::shared_ptr<TileCache> tiles);
  // The footnote's lines for a view whose tiles are as `coverage` says.
  QStringList footnoteLines(const TileLayer::Coverage& coverage) const;
  void drawFootnote(QPainter& painter, const TileLayer::Coverage& coverage);
  void updateLoading();
  void openRenderCycle();
  void finishRenderCycle(bool fully);
  int tileScale() const;
  bool isStill() const;

  void log(const QString& event);
  void notifyWillChange(bool animated);
  void notifyDidChange(bool animated);

  MapViewDelegate* delegate_ = nullptr;
  std::shared_ptr<TileCache> tiles_;
  bool followsBaseMap_ = false;  // made without a cache of its own
  Viewport viewport_;
  std::optional<Camera> pendingCamera_;
  double pitch_ = 0;
  double heading_ = 0;

  int gestureDepth_ = 0;
  std::optional<Press> press_;
  std::deque<std::pair<double, QPointF>> dragSamples_;  // seconds, position
  QTimer burstIdle_;        // ends a run of wheel, touchpad and key events
  bool burstOpen_ = false;
  QPointF flickVelocity_;   // pixels per second
  bool flicking_ = false;
  struct ZoomTween {
    double from, to;
    QPointF anchor;
    double startSeconds;
    double durationSeconds;
  };
  std::optional<ZoomTween> tween_;
  bool tweenHoldsGesture_ = false;
  bool panHoldsGesture_ = false;
  struct Flight {
    CameraFlight path;
    double startSeconds;
    double durationSeconds;
  };
  std::optional<Flight> flight_;
  quint64 flightId_ = 0;
  QTimer motionTimer_;
  QElapsedTimer clock_;
  double lastTickSeconds_ = 0;
  bool animationsEnabled_ = true;

  AnnotationLayer annotations_{*this};

  std::vector<OverlayEntry> overlays_[2];
  OverlayLayer overlayLayers_[2];

  double alpha_ = 1;
  bool showsPlaceLabels_ = true;
  std::optional<bool> dark_;
  QSet<TileKey> neededTiles_;
  QSet<TileKey> neededFallbackTiles_;
  QMargins footnoteMargins_{8, 8, 8, 8};
  ScaledTileCache scaledTiles_;
  double paintedZoom_ = -1;
  bool loadingOpen_ = false;
  bool renderingOpen_ = false;
  bool lastRenderFull_ = false;
  quint64 viewGeneration_ = 0;

  QStringList eventLog_;
};

}  // namespace mapcanvas
