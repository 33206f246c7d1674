/*
 * Drives an interactive map widget: it turns camera calls, mouse, wheel, key and trackpad input
 * into changes of one viewport, and paints tiles, overlays, annotations, place names and a
 * footnote from it. Movement ends in applyViewport, which opens a render cycle, requests tiles,
 * syncs annotation views and schedules a repaint. Timed movement (camera flight, flick, zoom
 * tween) is advanced by one shared timer, while gestureDepth_ counts overlapping user gestures so
 * that the delegate hears one pair of region notifications for them. paintEvent schedules the end
 * of the render cycle once the view is still and no tile is missing. Delegate calls can re-enter
 * the view, so state is generally changed before they are made.
 */
#include "MapView.h"

#include "mapcanvas/BaseMap.h"
#include "mapcanvas/CircleRenderer.h"
#include "mapcanvas/MapCredit.h"
#include "mapcanvas/MapViewDelegate.h"
#include "mapcanvas/PlaceLabels.h"
#include "mapcanvas/PolylineRenderer.h"
#include "mapcanvas/TileLayer.h"

#include "design/Appearance.h"
#include "design/DS.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mapcanvas {

namespace {

constexpr double kClickSlop = 4;       // pixels a click may wander
constexpr double kDragThreshold = 3;   // pixels before a draggable view lifts
constexpr int kBurstIdleMs = 180;
constexpr double kFlickMinSpeed = 250;  // pixels per second
constexpr double kFlickStopSpeed = 15;
// In seconds: a flick's speed falls to about 37% in each such span. Starting at 1000 pixels per
// second it drops under kFlickStopSpeed after about 0.325 * ln(1000 / 15) = 1.4 s, having covered
// roughly 320 pixels.
constexpr double kFlickTimeConstant = 0.325;
// Two notches make one whole zoom level.
constexpr double kWheelZoomPerNotch = 0.5;
constexpr qsizetype kEventLogLimit = 2000;
constexpr int kNewNamesPerFrame = 4;

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The tolerances absorb rounding, so a recomputed but unchanged view causes no render cycle and no
// notifications. The size is compared too, because the same centre and zoom in a resized widget
// show a different area.
bool sameView(const Viewport& a, const Viewport& b) {
  return std::abs(a.center().x - b.center().x) < 1e-3 && std::abs(a.center().y - b.center().y) < 1e-3 &&
         std::abs(a.zoom() - b.zoom()) < 1e-9 && a.size() == b.size();
}

double length(QPointF p) { return std::hypot(p.x(), p.y()); }

}  // namespace

// A null cache means the view uses the shared base map's tiles and switches whenever those change.
// A cache passed in stays until useTiles replaces it.
MapView::MapView(QWidget* parent, std::shared_ptr<TileCache> tiles)
    : QWidget(parent), tiles_(tiles ? tiles : BaseMap::shared().tiles()), followsBaseMap_(!tiles) {
  setFocusPolicy(Qt::ClickFocus);
  // paintEvent fills the whole widget itself, so Qt need not erase it first. setMapAlpha takes
  // this back when the map becomes translucent.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The starting camera waits here until the first real size is known; resizeEvent or setCamera
  // then consumes it.
  pendingCamera_ = Camera{{20, 0}, 30'000'000};
  burstIdle_.setSingleShot(true);
  burstIdle_.setInterval(kBurstIdleMs);
  connect(&burstIdle_, &QTimer::timeout, this, [this] {
    // A zoom still easing towards the wheel's target keeps the gesture open.
    if (tween_) {
      burstIdle_.start();
      return;
    }
    closeBurst();
  });
  motionTimer_.setTimerType(Qt::PreciseTimer);
  // 8 ms is about 125 ticks a second. Movement is computed from the clock rather than from the
  // tick count, so late ticks do not slow it down.
  motionTimer_.setInterval(8);
  connect(&motionTimer_, &QTimer::timeout, this, &MapView::onMotionTick);
  clock_.start();
  attachTiles();
  if (followsBaseMap_) {
    connect(&BaseMap::shared(), &BaseMap::changed, this, [this] { useTiles(BaseMap::shared().tiles()); });
  }
  connect(&Appearance::shared(), &Appearance::changed, this, [this] {
    // A view with its own dark setting does not depend on the shared appearance and needs no
    // restyle.
    if (!dark_) styleChanged();
  });
}

// Both caches are told to drop this view's requests. The renderers are still held by overlays_
// when this body ends, so their back pointers are cleared while the map is still whole.
MapView::~MapView() {
  tiles_->forget(this);
  if (const auto fallback = tiles_->fallback()) fallback->forget(this);
  for (auto& entries : overlays_) {
    for (auto& entry : entries) {
      if (entry.renderer) entry.renderer->map_ = nullptr;
    }
  }
}

void MapView::attachTiles() {
  connect(tiles_.get(), &TileCache::tileArrived, this, [this](const TileKey& key) {
    // The cache may report tiles this view did not ask for, or no longer needs. Only needed ones
    // affect the loading state and the fallback requests; others merely cause a repaint.
    if (neededTiles_.contains(key)) {
      // Tiles that come after a partial render make the view whole: a render of its own.
      if (!renderingOpen_ && !lastRenderFull_) openRenderCycle();
      updateLoading();
      requestFallbackTiles();
    }
    if (isVisible()) update();
  });
  connect(tiles_.get(), &TileCache::tileFailed, this, [this](const TileKey& key, const QString&) {
    if (!neededTiles_.contains(key)) return;
    updateLoading();
    // A failure can change which places the fallback cache must cover, so its request is worked
    // out again.
    requestFallbackTiles();
    update();
  });
  if (const auto fallback = tiles_->fallback()) {
    connect(fallback.get(), &TileCache::tileArrived, this, [this](const TileKey& key) {
      if (neededFallbackTiles_.contains(key) && isVisible()) update();
    });
  }
}

// The old cache and its fallback must be left and disconnected before tiles_ is replaced, since
// they are reached through it. The needed sets are emptied because their keys were requested from
// the old cache; styleChanged then requests tiles from the new one. An open loading phase is
// dropped without a finish event, and the next updateLoading may start a new one.
void MapView::useTiles(std::shared_ptr<TileCache> tiles) {
  if (!tiles || tiles == tiles_) return;
  tiles_->forget(this);
  disconnect(tiles_.get(), nullptr, this, nullptr);
  if (const auto fallback = tiles_->fallback()) {
    fallback->forget(this);
    disconnect(fallback.get(), nullptr, this, nullptr);
  }
  tiles_ = std::move(tiles);
  neededTiles_.clear();
  neededFallbackTiles_.clear();
  loadingOpen_ = false;
  attachTiles();
  styleChanged();
}

// ---------------------------------------------------------------- camera

Camera MapView::camera() const {
  // While a camera is pending the viewport does not reflect it yet. Returning the pending one lets
  // setCenterCoordinate change the centre before layout and keep the altitude set earlier.
  if (pendingCamera_) return *pendingCamera_;
  return viewport_.camera(pitch_, heading_);
}

Coordinate MapView::centerCoordinate() const { return camera().center; }

void MapView::setCenterCoordinate(Coordinate center, bool animated) {
  Camera c = camera();
  c.center = center;
  setCamera(c, animated);
}

void MapView::setCamera(const Camera& camera, bool animated) {
  setCamera(camera, animated, std::numeric_limits<double>::infinity());
}

void MapView::setCamera(const Camera& camera, bool animated, double maxSeconds) {
  // A camera with an invalid centre, or an altitude that is zero, negative or not finite, is
  // ignored without notification. A pitch or heading that is not finite becomes 0 instead.
  if (!camera.center.isValid() || !std::isfinite(camera.altitude) || !(camera.altitude > 0)) return;
  pitch_ = std::isfinite(camera.pitch) ? camera.pitch : 0;
  heading_ = std::isfinite(camera.heading) ? camera.heading : 0;
  // Before its first layout the view's size means nothing: the camera waits for the real one.
  if (width() <= 0 || height() <= 0 || !(testAttribute(Qt::WA_Resized) || isVisible())) {
    pendingCamera_ = camera;
    // The delegate still gets its pair of notifications, although nothing moves until the view has
    // a size.
    notifyWillChange(animated);
    notifyDidChange(animated);
    return;
  }
  if (pendingCamera_ || viewport_.size() != QSizeF(size())) {
    pendingCamera_.reset();
    viewport_.setSize(QSizeF(size()));
  }
  const Viewport target = Viewport::fromCamera(camera, QSizeF(size()));
  // During a flight the shortcut is not taken: even when the target equals the view of this
  // moment, the flight would carry the map on to somewhere else.
  if (!flight_ && sameView(target, viewport_)) return;
  // User motion and any running flight are closed first, each with its own regionDidChange, so
  // that their notifications do not interleave with the pair for this change.
  cancelUserMotion();
  if (flight_) finishFlight(false);
  if (!animated) {
    notifyWillChange(false);
    applyViewport(target);
    settle();
    notifyDidChange(false);
    return;
  }
  // The matching regionDidChange comes from finishFlight, after this call has returned.
  notifyWillChange(true);
  startFlight(target, maxSeconds);
}

// Takes the smaller of the two scales so the rectangle fits both ways, and keeps at least 1 pixel
// of room when the padding exceeds the view. For an 800 x 600 view with 200 pixels of left padding
// and a 1200 x 600 rectangle, the scale is min(600 / 1200, 600 / 600) = 0.5. The centre then moves
// 200 map points left, which puts the rectangle's middle at x = 500, halfway between 200 and 800.
void MapView::setVisibleMapRect(const MapRect& rect, QMarginsF padding, bool animated) {
  if (rect.isEmpty() || width() <= 0 || height() <= 0) return;
  const double w = std::max(width() - padding.left() - padding.right(), 1.0);
  const double h = std::max(height() - padding.top() - padding.bottom(), 1.0);
  const double scale = std::min(w / rect.width, h / rect.height);
  const double zoom = zoomForZoomScale(scale);
  // The rectangle's middle sits in the middle of the padded area.
  const double dx = (padding.left() - padding.right()) / 2 / scale, dy = (padding.top() - padding.bottom()) / 2 / scale;
  Viewport v(MapPoint{rect.center().x - dx, rect.center().y - dy}, zoom, QSizeF(size()));
  setCamera(v.clamped().camera(pitch_, heading_), animated);
}

// The world repeats sideways, so the point is first shifted to the world copy that the viewport
// selects. Without the shift, a place across the seam could be put far off screen.
QPointF MapView::pointForMapPoint(MapPoint point) const {
  point.x += viewport_.worldOffsetFor(point);
  return viewport_.toScreen(point);
}

QPointF MapView::pointFor(Coordinate coordinate) const { return pointForMapPoint(mapPointFor(coordinate)); }

Coordinate MapView::coordinateFor(QPointF point) const {
  MapPoint p = viewport_.toMap(point);
  // fmod keeps the sign, hence the second step. A point a quarter world left of the seam gives
  // -0.25 and becomes 0.75 of the world's width; 1.25 becomes 0.25.
  p.x = std::fmod(p.x, kWorldSize);
  if (p.x < 0) p.x += kWorldSize;
  return mapcanvas::coordinateFor(p);
}

// Forces the widget's size and the viewport's limits onto the requested view, then does nothing if
// the result equals the current one. viewport_ is set before the calls below because they read it,
// and the delegate may too.
void MapView::applyViewport(const Viewport& viewport) {
  Viewport next = viewport;
  next.setSize(QSizeF(size()));
  next = next.clamped();
  if (sameView(next, viewport_)) return;
  viewport_ = next;
  openRenderCycle();
  requestTiles();
  syncViews();
  update();
  emit cameraChanged();
}

// Runs when a movement ends. During movement applyViewport only syncs the views; the check whether
// the zoom change calls for new clusters is left until here.
void MapView::settle() {
  annotations_.reclusterIfZoomMoved();
  syncViews();
  update();
}

void MapView::notifyWillChange(bool animated) {
  log(QStringLiteral("regionWillChange(%1)").arg(flag(animated)));
  if (delegate_) delegate_->regionWillChange(*this, animated);
}

void MapView::notifyDidChange(bool animated) {
  log(QStringLiteral("regionDidChange(%1)").arg(flag(animated)));
  if (delegate_) delegate_->regionDidChange(*this, animated);
}

// The flight is ended first so its regionDidChange precedes the gesture's regionWillChange. Only
// the step from 0 to 1 is announced: if a wheel burst starts during a pan the depth goes to 2, and
// the end is told when both have finished.
void MapView::beginGesture() {
  if (flight_) finishFlight(false);
  if (gestureDepth_++ == 0) notifyWillChange(false);
}

void MapView::endGesture() {
  if (gestureDepth_ == 0) return;
  if (--gestureDepth_ == 0) {
    settle();
    notifyDidChange(false);
  }
}

// Stops user-driven movement at once. A pan whose button is still down is marked cancelled, so
// further mouse moves do nothing until the next press; an annotation drag goes on. The hold flags
// are cleared and the depth is zeroed directly, which gives one regionDidChange however many
// gestures were open.
void MapView::cancelUserMotion() {
  if (press_ && press_->panning) press_->cancelled = true;
  flicking_ = false;
  tween_.reset();
  tweenHoldsGesture_ = false;
  panHoldsGesture_ = false;
  burstOpen_ = false;
  burstIdle_.stop();
  updateMotionTimer();
  if (gestureDepth_ > 0) {
    gestureDepth_ = 0;
    settle();
    notifyDidChange(false);
  }
}

// With animations off the flight gets length 0, which the motion timer ignores, and a single shot
// finishes it on the next event loop turn. The delegate thus still hears the end after setCamera
// returns. The id keeps that shot from ending a later flight that has taken this one's place.
void MapView::startFlight(const Viewport& target, double maxSeconds) {
  CameraFlight path(viewport_, target);
  const quint64 id = ++flightId_;
  if (!animationsEnabled_) {
    flight_.emplace(Flight{path, seconds(), 0});
    QTimer::singleShot(0, this, [this, id] {
      if (flight_ && flightId_ == id) finishFlight(true);
    });
    return;
  }
  // Never zero: a zero length means an instant flight to the motion timer.
  flight_.emplace(Flight{path, seconds(), std::max(0.05, std::min(path.durationSeconds(), maxSeconds))});
  updateMotionTimer();
}

void MapView::finishFlight(bool reachTarget) {
  if (!flight_) return;
  // The end view is copied out before the flight that owns the path is destroyed. Clearing flight_
  // before the notification lets a delegate start a new flight from regionDidChange. With
  // reachTarget false the map stays where it is.
  const Viewport end = flight_->path.at(1);
  flight_.reset();
  updateMotionTimer();
  if (reachTarget) applyViewport(end);
  settle();
  notifyDidChange(true);
}

void MapView::zoomKeepingAnchor(double zoom, QPointF anchor) {
  const MapPoint under = viewport_.toMap(anchor);
  Viewport v = viewport_;
  // The zoom is limited before the centre is computed; a centre worked out for a scale that is not
  // reached would let the anchor slip.
  v.setZoom(std::clamp(zoom, Viewport::minZoomFor(v.size()), Viewport::kMaxZoom));
  const double s = v.zoomScale();
  // Solves for the centre that keeps the same map point under the anchor. In an 800 pixel wide
  // view with the anchor at x = 600, going from scale 1 to 2, that point lies 200 right of the old
  // centre and must lie 200 / 2 = 100 right of the new one. The centre therefore moves 100 to the
  // right.
  v.setCenter({under.x - (anchor.x() - v.size().width() / 2) / s, under.y - (anchor.y() - v.size().height() / 2) / s});
  applyViewport(v);
}

// A burst already holds a gesture through burstOpen_. Other callers take one through
// tweenHoldsGesture_, once only, so repeated key presses during a tween share a single gesture.
void MapView::zoomAround(double targetZoom, QPointF anchor, bool burst) {
  targetZoom = std::clamp(targetZoom, Viewport::minZoomFor(QSizeF(size())), Viewport::kMaxZoom);
  if (!burst && !tweenHoldsGesture_) {
    tweenHoldsGesture_ = true;
    beginGesture();
  }
  if (!animationsEnabled_) {
    tween_.reset();
    zoomKeepingAnchor(targetZoom, anchor);
    if (tweenHoldsGesture_) {
      // The end is told on the next event loop turn, as it would be after an animation. If several
      // zooms happen before then, the first shot ends the gesture and the others find the flag
      // cleared.
      QTimer::singleShot(0, this, [this] {
        if (!tweenHoldsGesture_ || tween_) return;
        tweenHoldsGesture_ = false;
        endGesture();
      });
    }
    return;
  }
  // Starting from the zoom reached so far lets a new target replace a running tween without a
  // jump.
  tween_ = ZoomTween{viewport_.zoom(), targetZoom, anchor, seconds(), burst ? 0.16 : 0.25};
  updateMotionTimer();
}

void MapView::panBy(QPointF delta) {
  Viewport v = viewport_;
  const double s = v.zoomScale();
  // The centre moves against the content: dragging 50 pixels right at scale 0.5 moves it 100 map
  // points left.
  v.setCenter({v.center().x - delta.x() / s, v.center().y - delta.y() / s});
  applyViewport(v);
}

// Wheel and arrow key events carry no end of gesture, so one is inferred. The first event opens
// the gesture, each further one restarts the idle timer, and 180 ms of quiet closes it.
void MapView::touchBurst() {
  if (!burstOpen_) {
    burstOpen_ = true;
    beginGesture();
  }
  burstIdle_.start();
}

void MapView::closeBurst() {
  burstIdle_.stop();
  // Both the idle timer and the end of a trackpad gesture come here; the flag makes sure the depth
  // drops once per burst.
  if (!burstOpen_) return;
  burstOpen_ = false;
  endGesture();
}

// Must be called after flight_, flicking_ or tween_ changes, or the timer would run idle or not
// start. On a start the last tick is set to now, so time spent at rest does not count as movement
// in the first step.
void MapView::updateMotionTimer() {
  const bool moving = (flight_ && flight_->durationSeconds > 0) || flicking_ || tween_;
  if (moving && !motionTimer_.isActive()) {
    lastTickSeconds_ = seconds();
    motionTimer_.start();
  } else if (!moving) {
    motionTimer_.stop();
  }
}

void MapView::onMotionTick() {
  const double now = seconds();
  // After a stall a flick advances by at most 50 ms of travel instead of leaping.
  const double dt = std::clamp(now - lastTickSeconds_, 0.0, 0.05);
  lastTickSeconds_ = now;
  if (flight_ && flight_->durationSeconds > 0) {
    const double t = (now - flight_->startSeconds) / flight_->durationSeconds;
    if (t >= 1) {
      finishFlight(true);
    } else {
      applyViewport(flight_->path.at(t));
    }
  }
  if (flicking_) {
    // Decay by elapsed time makes the slowdown independent of the tick rate; an 8 ms tick keeps
    // about 97.6% of the speed.
    flickVelocity_ *= std::exp(-dt / kFlickTimeConstant);
    panBy(flickVelocity_ * dt);
    if (length(flickVelocity_) < kFlickStopSpeed) {
      flicking_ = false;
      // The flick took over the gesture opened by the pan, so the gesture ends here and not at the
      // button's release.
      panHoldsGesture_ = false;
      endGesture();
    }
  }
  if (tween_) {
    const double f = std::clamp((now - tween_->startSeconds) / tween_->durationSeconds, 0.0, 1.0);
    // Cubic ease-out: fast at first, slow at the end. Halfway through the time, 1 - 0.5³ = 0.875
    // of the zoom is done.
    const double eased = 1 - std::pow(1 - f, 3);
    // Copied because tween_ is reset before the last step is applied, and that step still needs
    // the target and the anchor.
    const ZoomTween tween = *tween_;
    if (f >= 1) tween_.reset();
    zoomKeepingAnchor(tween.from + (tween.to - tween.from) * eased, tween.anchor);
    if (!tween_ && tweenHoldsGesture_) {
      tweenHoldsGesture_ = false;
      endGesture();
    }
  }
  updateMotionTimer();
}

// An open wheel burst counts as movement through the gesture depth, even when nothing moves at
// that instant. Painting uses this to choose the label budget and to decide when a render may
// finish.
bool MapView::isStill() const { return !flight_ && gestureDepth_ == 0 && !flicking_ && !tween_; }

// ---------------------------------------------------------------- input

void MapView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  // Grabbing the map stops whatever moves it.
  if (flight_) finishFlight(false);
  if (flicking_) {
    flicking_ = false;
    panHoldsGesture_ = false;
    endGesture();
  }
  if (tween_) {
    tween_.reset();
    // A tween from a wheel burst holds no gesture of its own; that burst stays open until its idle
    // timer fires.
    if (tweenHoldsGesture_) {
      tweenHoldsGesture_ = false;
      endGesture();
    }
  }
  updateMotionTimer();
  Press press;
  press.start = press.last = event->position();
  if (AnnotationView* view = annotations_.viewAt(event->position())) {
    press.annotation = view->annotation();
    // Remembering where inside the view it was grabbed keeps the annotation from jumping to the
    // pointer when it lifts. The original coordinate is kept so Escape can put it back.
    press.grabOffset = event->position() - pointFor(press.annotation->coordinate());
    press.dragOrigin = press.annotation->coordinate();
  }
  press_ = press;
  dragSamples_.clear();
  dragSamples_.push_back({seconds(), event->position()});
  event->accept();
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
  if (!press_ || press_->cancelled) return;
  const QPointF pos = event->position();
  const double moved = length(pos - press_->start);
  if (press_->dragging) {
    press_->annotation->setCoordinate(coordinateFor(pos - press_->grabOffset));
    press_->last = pos;
    return;
  }
  if (press_->annotation && !press_->panning) {
    AnnotationView* view = viewFor(press_->annotation.get());
    // A draggable, enabled view lifts after 3 pixels, before the 4 pixels at which the map would
    // start to pan. With any other view the movement falls through and pans the map.
    if (view && view->isDraggable() && view->isEnabled() && moved > kDragThreshold) {
      press_->dragging = true;
      const AnnotationPtr annotation = press_->annotation;
      setDragState(*view, DragState::Starting);
      if (AnnotationView* still = viewFor(annotation.get())) setDragState(*still, DragState::Dragging);
      annotation->setCoordinate(coordinateFor(pos - press_->grabOffset));
      if (press_) press_->last = pos;
      return;
    }
  }
  if (!press_->panning) {
    // press_->last still holds the starting point here, so the first pan step includes the slop.
    // If the pointer is 5 pixels away when panning starts, the map moves all 5 and stays under it.
    if (moved <= kClickSlop) return;
    press_->panning = true;
    panHoldsGesture_ = true;
    beginGesture();
  }
  const QPointF delta = pos - press_->last;
  press_->last = pos;
  const double now = seconds();
  // Samples older than 0.1 s are dropped, though two are kept, so the release speed reflects the
  // latest movement and not the whole drag.
  dragSamples_.push_back({now, pos});
  while (dragSamples_.size() > 2 && now - dragSamples_.front().first > 0.1) dragSamples_.pop_front();
  panBy(delta);
}

void MapView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !press_) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // Copied and cleared first, so that code called from here on finds no press in progress.
  const Press press = *press_;
  press_.reset();
  if (press.cancelled) return;
  if (press.dragging) {
    press.annotation->setCoordinate(coordinateFor(event->position() - press.grabOffset));
    if (AnnotationView* view = viewFor(press.annotation.get())) setDragState(*view, DragState::Ending);
    return;
  }
  if (press.panning) {
    const double now = seconds();
    QPointF velocity;
    // A pointer that rested for 60 ms or more before the release gives no flick, and samples
    // spanning 8 ms or less are too close to divide by. 40 pixels over 80 ms make 500 pixels per
    // second, above the 250 needed.
    if (dragSamples_.size() >= 2 && now - dragSamples_.back().first < 0.06) {
      const auto& [t0, p0] = dragSamples_.front();
      const auto& [t1, p1] = dragSamples_.back();
      if (t1 - t0 > 0.008) velocity = (p1 - p0) / (t1 - t0);
    }
    if (animationsEnabled_ && length(velocity) > kFlickMinSpeed) {
      flickVelocity_ = velocity;
      // The pan's gesture stays open while the flick runs; onMotionTick ends it once the speed has
      // dropped.
      flicking_ = true;
      updateMotionTimer();
    } else {
      panHoldsGesture_ = false;
      endGesture();
    }
    return;
  }
  if (press.annotation) {
    AnnotationView* view = viewFor(press.annotation.get());
    // A click on a disabled view, or on one that no longer exists, is treated as a click on the
    // map: it clears the selection and emits clicked.
    if (view && view->isEnabled()) {
      selectAnnotation(press.annotation, true);
      return;
    }
  }
  if (const AnnotationPtr selected = annotations_.selected()) deselectAnnotation(selected.get(), true);
  emit clicked(event->position());
}

void MapView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || annotations_.viewAt(event->position())) return;
  // The first click of the pair already reported itself; the second zooms in around the point.
  press_.reset();
  // Goes to the next whole level: 3.4 becomes 4, and 4 becomes 5. The small addition makes a zoom
  // left at 3.9999999 by rounding count as 4, so that the step is not lost.
  zoomAround(std::floor(viewport_.zoom() + 1e-6) + 1, event->position(), false);
}

void MapView::wheelEvent(QWheelEvent* event) {
  const QPoint angle = event->angleDelta();
  const QPoint pixel = event->pixelDelta();
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const QPointingDevice* device = event->pointingDevice();
  // Pixel deltas are taken as a sign of a touchpad even when the device is not reported as one. A
  // touchpad pans unless Ctrl is held; a mouse wheel zooms.
  const bool touchpad = !pixel.isNull() || (device && device->type() == QInputDevice::DeviceType::TouchPad);
  event->accept();
  if (flight_) finishFlight(false);
  touchBurst();
  if (touchpad && !ctrl) {
    // Qt gives angles in eighths of a degree, so without pixel deltas one degree pans by one
    // pixel.
    panBy(pixel.isNull() ? QPointF(angle) / 8.0 : QPointF(pixel));
    return;
  }
  const double steps = touchpad ? pixel.y() / 100.0 : angle.y() / 120.0;
  if (steps == 0) return;
  // Steps add to the running tween's target, not to the zoom on screen. Two quick notches from
  // level 5 aim at 5.5 and then 6, even if only 5.2 is showing by then.
  const double from = tween_ ? tween_->to : viewport_.zoom();
  zoomAround(from + steps * kWheelZoomPerNotch, event->position(), true);
}

void MapView::keyPressEvent(QKeyEvent* event) {
  const QPointF middle(width() / 2.0, height() / 2.0);
  const double from = tween_ ? tween_->to : viewport_.zoom();
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      zoomAround(std::floor(from + 1e-6) + 1, middle, false);
      break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      // The mirror of zooming in: 5.3 goes to 5, and 5 goes to 4, with the same allowance for
      // rounding.
      zoomAround(std::ceil(from - 1e-6) - 1, middle, false);
      break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const double step = std::min(width(), height()) * 0.15;
      const QPointF delta = event->key() == Qt::Key_Left    ? QPointF(step, 0)
                            : event->key() == Qt::Key_Right ? QPointF(-step, 0)
                            : event->key() == Qt::Key_Up    ? QPointF(0, step)
                                                            : QPointF(0, -step);
      // Key repeats within the idle time join one gesture, so holding an arrow key does not notify
      // the delegate at each step.
      touchBurst();
      panBy(delta);
      break;
    }
    case Qt::Key_Escape:
      if (press_ && press_->dragging) {
        cancelDrag();
        break;
      }
      QWidget::keyPressEvent(event);
      return;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

// Needs a press that is dragging. The press is kept but marked cancelled, so moves and the release
// are ignored until the button goes down again. The view is looked up afresh after each state
// change because the delegate may have removed it.
void MapView::cancelDrag() {
  const AnnotationPtr annotation = press_->annotation;
  press_->cancelled = true;
  annotation->setCoordinate(press_->dragOrigin);
  if (AnnotationView* view = viewFor(annotation.get())) {
    setDragState(*view, DragState::Canceling);
    if (AnnotationView* still = viewFor(annotation.get())) setDragState(*still, DragState::None);
  }
}

bool MapView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    switch (gesture->gestureType()) {
      case Qt::ZoomNativeGesture:
        touchBurst();
        // The gesture reports a relative change of scale, and zoom levels are powers of two: a
        // value of 0.1 adds log2(1.1), about 0.14 levels. The lower limit keeps the logarithm's
        // argument positive.
        zoomKeepingAnchor(viewport_.zoom() + std::log2(std::max(1 + gesture->value(), 0.01)), gesture->position());
        break;
      case Qt::SmartZoomNativeGesture:
        zoomAround(std::floor(viewport_.zoom() + 1e-6) + 1, gesture->position(), false);
        break;
      case Qt::EndNativeGesture:
        closeBurst();
        break;
      default:
        break;
    }
    return true;
  }
  return QWidget::event(event);
}

void MapView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (width() <= 0 || height() <= 0) return;
  // The first real size turns the waiting camera into a viewport. Later resizes keep the centre
  // and zoom, within the limits for the new size.
  if (pendingCamera_) {
    const Camera c = *pendingCamera_;
    pendingCamera_.reset();
    viewport_ = Viewport::fromCamera(c, QSizeF(size()));
  } else {
    viewport_.setSize(QSizeF(size()));
    viewport_ = viewport_.clamped();
  }
  openRenderCycle();
  requestTiles();
  // Annotations added before the first layout have no clusters yet, so they are built now; later
  // resizes only sync the views.
  if (!annotations_.hasClustered()) {
    annotations_.recluster();
  } else {
    syncViews();
  }
  update();
  emit cameraChanged();
}

void MapView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  requestTiles();
}

// ---------------------------------------------------------------- annotations

void MapView::addAnnotations(const std::vector<AnnotationPtr>& annotations) { annotations_.add(annotations); }

void MapView::removeAnnotations(const std::vector<AnnotationPtr>& annotations) {
  if (press_ && press_->annotation &&
      std::find(annotations.begin(), annotations.end(), press_->annotation) != annotations.end()) {
    press_.reset();
  }
  annotations_.remove(annotations);
}

AnnotationView* MapView::viewFor(const Annotation* annotation) const { return annotations_.viewFor(annotation); }

std::unique_ptr<AnnotationView> MapView::dequeueReusableView(const QString& reuseIdentifier) {
  return annotations_.dequeue(reuseIdentifier);
}

void MapView::selectAnnotation(const AnnotationPtr& annotation, bool animated) { annotations_.select(annotation, animated); }

void MapView::deselectAnnotation(const Annotation* annotation, bool animated) {
  annotations_.deselect(annotation, animated);
}

void MapView::setClusterRadius(double pixels) { annotations_.setClusterRadius(pixels); }

void MapView::layoutAnnotationsNow() { annotations_.recluster(); }

void MapView::syncViews() { annotations_.syncViews(press_ && press_->annotation ? press_->annotation.get() : nullptr); }

void MapView::setDragState(AnnotationView& view, DragState state) {
  // Read before the change so the delegate gets both the new and the old state.
  const DragState old = view.dragState();
  view.setDragState(state, true);
  log(QStringLiteral("dragStateChanged(%1)").arg(toString(state)));
  if (delegate_) delegate_->dragStateChanged(*this, view, state, old);
}

// ---------------------------------------------------------------- overlays

void MapView::addOverlay(const OverlayPtr& overlay, OverlayLevel lv) {
  insertOverlay(overlay, int(level(lv).size()), lv);
}

void MapView::addOverlays(const std::vector<OverlayPtr>& overlays, OverlayLevel lv) {
  for (const OverlayPtr& o : overlays) addOverlay(o, lv);
}

void MapView::insertOverlay(const OverlayPtr& overlay, int index, OverlayLevel lv) {
  // An overlay may appear once across both levels. The renderer lookup alone cannot tell, as it
  // also gives null for an overlay that has not been drawn yet, so the lists are searched too.
  if (!overlay || rendererFor(overlay.get()) || std::ranges::any_of(overlays(), [&](const OverlayPtr& o) {
        return o == overlay;
      })) {
    return;
  }
  auto& entries = level(lv);
  // An index out of range goes to the nearest end: with two entries, -3 inserts at 0 and 99 at 2.
  const auto at = entries.begin() + std::clamp<qsizetype>(index, 0, qsizetype(entries.size()));
  entries.insert(at, OverlayEntry{overlay, nullptr});
  overlaysChanged();
}

void MapView::removeOverlays(const std::vector<OverlayPtr>& overlays) {
  for (auto& entries : overlays_) {
    std::erase_if(entries, [&](const OverlayEntry& e) {
      return std::find(overlays.begin(), overlays.end(), e.overlay) != overlays.end();
    });
  }
  overlaysChanged();
}

std::vector<OverlayPtr> MapView::overlays(OverlayLevel lv) const {
  std::vector<OverlayPtr> out;
  for (const OverlayEntry& e : overlays_[lv == OverlayLevel::AboveRoads ? 0 : 1]) out.push_back(e.overlay);
  return out;
}

std::vector<OverlayPtr> MapView::overlays() const {
  std::vector<OverlayPtr> out = overlays(OverlayLevel::AboveRoads);
  const auto above = overlays(OverlayLevel::AboveLabels);
  out.insert(out.end(), above.begin(), above.end());
  return out;
}

// Null means either an unknown overlay or one whose renderer has not been needed so far;
// drawOverlays creates them.
OverlayRenderer* MapView::rendererFor(const Overlay* overlay) const {
  for (const auto& entries : overlays_) {
    for (const OverlayEntry& e : entries) {
      if (e.overlay.get() == overlay) return e.renderer.get();
    }
  }
  return nullptr;
}

// The delegate has first choice; without its answer, circles and polylines get an accent-coloured
// outline and other overlays a plain renderer. The result is never null, which the back pointer
// assignment relies on.
std::unique_ptr<OverlayRenderer> MapView::makeRenderer(const OverlayPtr& overlay) {
  std::unique_ptr<OverlayRenderer> renderer;
  if (delegate_) renderer = delegate_->rendererFor(*this, overlay);
  if (!renderer) {
    const QColor accent = DS::Color::accent.resolve(isDark());
    if (auto circle = std::dynamic_pointer_cast<CircleOverlay>(overlay)) {
      auto r = std::make_unique<CircleRenderer>(circle);
      r->setStrokeColor(accent);
      r->setLineWidth(1.5);
      renderer = std::move(r);
    } else if (auto line = std::dynamic_pointer_cast<PolylineOverlay>(overlay)) {
      auto r = std::make_unique<PolylineRenderer>(line);
      r->setStrokeColor(accent);
      r->setLineWidth(2);
      renderer = std::move(r);
    } else {
      renderer = std::make_unique<OverlayRenderer>(overlay);
    }
  }
  renderer->map_ = this;
  return renderer;
}

void MapView::overlaysChanged() {
  for (OverlayLayer& layer : overlayLayers_) layer.invalidate();
  update();
}

void MapView::drawOverlays(QPainter& painter, int lv) {
  std::vector<OverlayEntry>& entries = overlays_[lv];
  const MapRect visible = viewport_.visibleMapRect();
  // 256 pixels expressed in map points, 512 of them at scale 0.5, so renderers exist slightly
  // before their overlays reach the edge.
  const double margin = 256 / viewport_.zoomScale();
  // Renderers are asked for as overlays first come into view; a delegate that changes the list
  // meanwhile must not pull it from under the loop.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].renderer) continue;
    const OverlayPtr overlay = entries[i].overlay;
    const MapRect bounds = overlay->boundingMapRect();
    const double offset = viewport_.worldOffsetFor(bounds);
    if (!bounds.offsetBy(offset, 0).intersects(visible.insetBy(-margin, -margin))) continue;
    auto renderer = makeRenderer(overlay);
    // The delegate may have added or removed overlays during makeRenderer. The new renderer is
    // then discarded and this level is not drawn in this pass; the change to the list has already
    // scheduled another paint.
    if (i >= entries.size() || entries[i].overlay != overlay) return;
    entries[i].renderer = std::move(renderer);
    overlayLayers_[lv].invalidate();
  }
  std::vector<OverlayLayer::Item> items;
  items.reserve(entries.size());
  for (const OverlayEntry& e : entries) {
    if (e.renderer) items.push_back({e.renderer.get(), e.overlay->boundingMapRect()});
  }
  overlayLayers_[lv].draw(painter, viewport_, devicePixelRatioF(), items, isStill());
}

// ---------------------------------------------------------------- base map and drawing

void MapView::setMapAlpha(double alpha) {
  // A value that is not finite counts as fully opaque.
  alpha_ = std::clamp(std::isfinite(alpha) ? alpha : 1.0, 0.0, 1.0);
  // Below 1 the fill in paintEvent lets through what lies behind, so Qt has to prepare the
  // background again.
  setAttribute(Qt::WA_OpaquePaintEvent, alpha_ >= 1);
  update();
}

void MapView::setShowsPlaceLabels(bool shows) {
  showsPlaceLabels_ = shows;
  update();
}

void MapView::setDarkAppearance(std::optional<bool> dark) {
  // An empty value goes back to following the shared appearance.
  dark_ = dark;
  styleChanged();
}

bool MapView::isDark() const { return dark_.value_or(Appearance::shared().isDark()); }

// The tile selection depends on the dark setting, so a new style needs a new request as well as
// redrawn overlays and annotations.
void MapView::styleChanged() {
  overlaysChanged();
  openRenderCycle();
  requestTiles();
  annotations_.restyleAll();
  update();
}

qint64 MapView::pictureBytes() const {
  return scaledTiles_.bytes() + overlayLayers_[0].bytes() + overlayLayers_[1].bytes();
}

int MapView::tileScale() const { return TileLayer::tileScaleFor(devicePixelRatioF()); }

void MapView::requestTiles() {
  if (width() <= 0 || height() <= 0) return;
  const auto keys = TileLayer::needed(viewport_, tileScale(), isDark(), tiles_->provider().maximumZoom());
  // Set before the request so the handlers in attachTiles recognise the tiles when they come in.
  neededTiles_ = QSet<TileKey>(keys.begin(), keys.end());
  tiles_->want(this, keys);
  requestFallbackTiles();
  updateLoading();
}

void MapView::requestFallbackTiles() {
  const auto fallback = tiles_->fallback();
  if (!fallback || width() <= 0 || height() <= 0) return;
  const auto keys = TileLayer::fallbackNeeded(viewport_, *tiles_, tileScale(), isDark());
  const QSet<TileKey> needed(keys.begin(), keys.end());
  // This runs for each needed tile that arrives or fails; an unchanged set must not be requested
  // again each time.
  if (needed == neededFallbackTiles_) return;
  neededFallbackTiles_ = needed;
  fallback->want(this, keys);
}

void MapView::updateLoading() {
  const TileLayer::Coverage c = TileLayer::coverage(viewport_, *tiles_, tileScale(), isDark());
  // A start is reported only when something is missing, so a view served wholly from the cache
  // reports neither start nor end. The phase closes when nothing is missing, as failed if at least
  // one tile could not be had.
  if (c.missing > 0 && !loadingOpen_) {
    loadingOpen_ = true;
    log(QStringLiteral("willStartLoading"));
    if (delegate_) delegate_->willStartLoading(*this);
  }
  if (loadingOpen_ && c.missing == 0) {
    loadingOpen_ = false;
    if (c.failed > 0) {
      log(QStringLiteral("didFailLoading: %1").arg(c.error));
      if (delegate_) delegate_->didFailLoading(*this, c.error);
    } else {
      log(QStringLiteral("didFinishLoading"));
      if (delegate_) delegate_->didFinishLoading(*this);
    }
  }
}

void MapView::openRenderCycle() {
  // Counted even when a cycle is already open: a finish scheduled by an earlier paint then sees a
  // newer generation and does nothing.
  ++viewGeneration_;
  if (renderingOpen_) return;
  renderingOpen_ = true;
  lastRenderFull_ = false;
  log(QStringLiteral("willStartRendering"));
  if (delegate_) delegate_->willStartRendering(*this);
}

void MapView::finishRenderCycle(bool fully) {
  // The state is settled before the delegate is told, so a change it makes to the view opens a
  // fresh cycle. A render that was not full lets a late tile open another one.
  renderingOpen_ = false;
  lastRenderFull_ = fully;
  log(QStringLiteral("didFinishRendering(%1)").arg(flag(fully)));
  if (delegate_) delegate_->didFinishRendering(*this, fully);
}

void MapView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setOpacity(alpha_);
  painter.fillRect(rect(), DS::Color::canvas.resolve(isDark()));
  if (width() <= 0 || height() <= 0) return;
  const int scale = tileScale();
  // The comparison with paintedZoom_ tells the tile drawing whether the zoom has changed since the
  // last paint while moving; a negative value means nothing has been painted yet.
  scaledTiles_.draw(painter, TileLayer::pieces(viewport_, *tiles_, scale, isDark(), devicePixelRatioF()),
                    viewport_.zoom(), viewport_.zoom() != paintedZoom_ && paintedZoom_ >= 0 && !isStill(), isStill());
  paintedZoom_ = viewport_.zoom();
  const TileLayer::Coverage coverage = TileLayer::coverage(viewport_, *tiles_, scale, isDark());
  painter.setRenderHint(QPainter::Antialiasing);
  drawOverlays(painter, 0);
  drawOverlays(painter, 1);
  annotations_.draw(painter, devicePixelRatioF());
  // A tile server's tiles carry their names; where its tiles failed the offline world's show.
  // The city names go over the photo pins, so a pin never hides where it is.
  const std::optional<QRegion> namesArea = TileLayer::offlineNamesArea(viewport_, *tiles_, scale, isDark(), coverage);
  if (showsPlaceLabels_ && namesArea) {
    if (PlaceLabels* labels = PlaceLabels::shared()) {
      // A moving map draws a few new names a frame and the rest in the frames after.
      if (labels->draw(painter, viewport_, isDark(), isStill() ? -1 : kNewNamesPerFrame, *namesArea) > 0) update();
    }
  }
  drawFootnote(painter, coverage);
  // A still view drawn with every tile it can get finishes its render, once; told after the paint.
  if (renderingOpen_ && isStill() && coverage.missing == 0) {
    const quint64 generation = viewGeneration_;
    const bool fully = coverage.failed == 0;
    QTimer::singleShot(0, this, [this, generation, fully] {
      if (renderingOpen_ && generation == viewGeneration_ && isStill()) finishRenderCycle(fully);
    });
  }
}

QString MapView::footnote() const {
  // Computed afresh rather than kept from the last paint, so the text matches the current tiles.
  const TileLayer::Coverage coverage =
      width() > 0 && height() > 0 ? TileLayer::coverage(viewport_, *tiles_, tileScale(), isDark()) : TileLayer::Coverage();
  return footnoteLines(coverage).join(QLatin1Char('\n'));
}

QStringList MapView::footnoteLines(const TileLayer::Coverage& coverage) const {
  QStringList lines;
  const TileProvider& provider = tiles_->provider();
  if (coverage.failing > 0 && !coverage.error.isEmpty()) {
    QString note = coverage.error;
    if (const std::shared_ptr<TileCache> fallback = tiles_->fallback()) {
      // A provider's error is shown with a note that the fallback map fills the gaps. A further
      // remark is added past the fallback's detail level by more than half a level, for example
      // above 10.5 when it is 10.
      note += QStringLiteral(" · 缺失的瓦片以离线底图代替");
      if (viewport_.zoom() > fallback->provider().detailZoom() + 0.5) note += QStringLiteral("（这个比例下没有街道）");
    }
    lines << note;
  }
  if (!provider.attribution().isEmpty()) {
    lines << provider.attribution();
  } else if (viewport_.zoom() > provider.detailZoom() + 0.5) {
    lines << provider.detailNote();
  }
  // Providers may return empty texts. Removing them lets drawFootnote take an empty list to mean
  // there is nothing to draw.
  lines.removeAll(QString());
  return lines;
}

void MapView::drawFootnote(QPainter& painter, const TileLayer::Coverage& coverage) {
  const QStringList lines = footnoteLines(coverage);
  if (lines.isEmpty() || width() <= 0) return;
  MapCredit::draw(painter, QRectF(rect()).marginsRemoved(QMarginsF(footnoteMargins_)), lines, isDark());
}

void MapView::setFootnoteMargins(QMargins margins) {
  footnoteMargins_ = margins;
  update();
}

void MapView::log(const QString& event) {
  eventLog_.append(event);
  // Trims to half the limit rather than by one entry: the 2001st event leaves the newest 1000, so
  // the costly shift happens once in about a thousand events.
  if (eventLog_.size() > kEventLogLimit) eventLog_.remove(0, eventLog_.size() - kEventLogLimit / 2);
  emit eventLogged(event);
}

}  // namespace mapcanvas
