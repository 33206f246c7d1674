/*
 * Shows the poster and turns mouse, wheel and pinch input into changes of the scene it holds by
 * reference. Handlers undo the preview scale to reach the canvas, and the camera as well to reach
 * the stage; after an edit, changed() empties both caches, asks for a repaint and tells the owner.
 * paintEvent fills a copy of the scene with the springs' present values and draws stage, walker
 * and chrome in that order. Tapping a marker selects nothing here: its card is passed to
 * onWalkToPoint.
 */
#include "IllustratedCityMemoryMapView.h"

#include "IllustratedMapLayout.h"
#include "StudioPosterArt.h"
#include "StudioWalkerController.h"

#include "design/DSSpringValue.h"

#include <QLineF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace IllustratedMapLayout;

IllustratedCityMemoryMapView::IllustratedCityMemoryMapView(PosterScene& scene, StudioWalkerController& walker,
                                                           QWidget* parent)
    : QWidget(parent), scene_(scene), walker_(walker) {
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // The walker is painted between the two cached layers, so its steps need only update();
  // invalidate() would redraw both caches each time.
  connect(&walker_, &StudioWalkerController::changed, this, qOverload<>(&QWidget::update));
  tiltSpring_ = new DSSpringValue(DSAnimation::spring(0.44, 0.82), [this] { invalidate(); }, this);
  popoverSpring_ = new DSSpringValue(DSAnimation::spring(0.34, 0.8), [this] { invalidate(); }, this);
  // Starts at the present mode, so a poster opened at night doesn't fade in from day.
  nightSpring_ = new DSSpringValue(DSAnimation::spring(0.22, 0.85), [this] { invalidate(); }, this, scene_.isNightMode ? 1 : 0);
  refreshGeometry();
}

bool IllustratedCityMemoryMapView::animated() const { return !(reduceMotion && reduceMotion()); }

void IllustratedCityMemoryMapView::setPopoverMotion(double response, double dampingFraction) {
  popoverMotion_ = {response, dampingFraction};
  popoverSpring_->setMotion(DSAnimation::spring(response, dampingFraction));
}

bool IllustratedCityMemoryMapView::isAnimatingPopover() const { return popoverSpring_->isAnimating(); }

double IllustratedCityMemoryMapView::highlightAmount(const QString& id) const {
  if (const DSSpringValue* s = highlightSprings_.value(id)) return s->value();
  return scene_.selectedItem && scene_.selectedItem->id == id ? 1 : 0;
}

double IllustratedCityMemoryMapView::nightAmount() const { return nightSpring_->value(); }

// Runs from paintEvent, so a selection changed directly in the scene is noticed at the next paint.
void IllustratedCityMemoryMapView::followSelection() {
  const std::optional<QString> selected = scene_.selectedItem ? std::optional(scene_.selectedItem->id) : std::nullopt;
  if (selected == highlightedID_) return;
  const auto spring = [&](const QString& id, double target) {
    DSSpringValue*& s = highlightSprings_[id];
    // A new spring starts at the opposite end, 1 - target, and so has the full way to travel: 0 to
    // 1 for a fresh selection. An existing one is only given a new target.
    if (!s) s = new DSSpringValue(DSAnimation::spring(0.34, 0.72), [this] { invalidate(); }, this, 1 - target);
    s->setTarget(target, animated() && interactive_);
  };
  if (highlightedID_) spring(*highlightedID_, 0);
  if (selected) spring(*selected, 1);
  highlightedID_ = selected;
}

void IllustratedCityMemoryMapView::setInteractive(bool interactive) {
  interactive_ = interactive;
  invalidate();
}

// Replaces a running move and blends from the present camera to the target while a spring goes
// from 0 to 1. changed() runs inside the spring's step, so an onChanged handler must not call
// anything that reaches stopCameraAnimation(): that would delete the spring during its own step.
void IllustratedCityMemoryMapView::animateCamera(Camera target, double response, double dampingFraction,
                                                 bool reduceMotion) {
  stopCameraAnimation();
  if (reduceMotion || target == scene_.camera) {
    scene_.camera = target;
    changed();
    return;
  }
  cameraFrom_ = scene_.camera;
  cameraTo_ = target;
  cameraSpring_ = new DSSpringValue(DSAnimation::spring(response, dampingFraction), [this] {
    if (!cameraSpring_) return;
    // A damping fraction below 1 lets t pass 1 for a moment: zoom 1 to 2 at t = 1.02 gives 2.02.
    // The last step therefore sets the exact target.
    const double t = cameraSpring_->value();
    scene_.camera = {cameraFrom_.zoom + (cameraTo_.zoom - cameraFrom_.zoom) * t,
                     cameraFrom_.offset + (cameraTo_.offset - cameraFrom_.offset) * t};
    if (!cameraSpring_->isAnimating()) scene_.camera = cameraTo_;
    changed();
  }, this);
  cameraSpring_->setTarget(1);
}

void IllustratedCityMemoryMapView::stopCameraAnimation() {
  if (!cameraSpring_) return;
  delete cameraSpring_;  // never called from the spring's own step
  cameraSpring_ = nullptr;
}

bool IllustratedCityMemoryMapView::isAnimatingCamera() const { return cameraSpring_ && cameraSpring_->isAnimating(); }

// A null pixmap is what makes paintEvent redraw a layer. Where the scene itself was edited,
// changed() is the one to call, so that the owner hears of it.
void IllustratedCityMemoryMapView::invalidate() {
  stageCache_ = {};
  chromeCache_ = {};
  update();
}

// The room can only shrink the poster: with a canvas of 1000 by 1500, a scale of 0.5 and a room of
// 400 by 900, the result is min(0.5, 0.4, 0.6) = 0.4. An empty room sets no limit.
double IllustratedCityMemoryMapView::previewScale() const {
  const double scale = MapPosterAspects::previewScale(scene_.aspect);
  if (room_.isEmpty()) return scale;
  const QSizeF canvas = MapPosterAspects::canvasSize(scene_.aspect);
  return std::min({scale, room_.width() / canvas.width(), room_.height() / canvas.height()});
}

void IllustratedCityMemoryMapView::setRoom(QSizeF room) {
  if (room == room_) return;
  room_ = room;
  refreshGeometry();
}

// The fixed size is worked out only here, so this has to run after a change of scene_.aspect as
// well as of the room.
void IllustratedCityMemoryMapView::refreshGeometry() {
  const QSizeF canvas = MapPosterAspects::canvasSize(scene_.aspect);
  setFixedSize((canvas * previewScale()).toSize());
  invalidate();
}

QPointF IllustratedCityMemoryMapView::canvasPoint(QPointF widgetPoint) const { return widgetPoint / previewScale(); }

// More than a getter: it aims the spring when is3DMode has changed, so the first paint or hit test
// after the switch starts the tilt. Hit tests read the same moving value as the painting and so
// match a half-tilted stage.
double IllustratedCityMemoryMapView::tilt() {
  if (!interactive_) return 0;
  const double target = scene_.is3DMode ? 1 : 0;
  if (tiltSpring_->target() != target) tiltSpring_->setTarget(target, !(reduceMotion && reduceMotion()));
  return tiltSpring_->value();
}

// shownPopover_ outlives the selection so that the card keeps its content while it leaves; it is
// dropped once the spring rests at 0.001 or less. Choosing another item while a card is up swaps
// the content without a new entrance.
std::pair<std::optional<InteractiveLandmarkPopoverData>, double> IllustratedCityMemoryMapView::popover() {
  const bool moving = animated();
  if (scene_.selectedItem) {
    if (!shownPopover_) popoverSpring_->setTarget(0, false);  // a new card starts below the edge
    shownPopover_ = scene_.selectedItem;
    if (popoverSpring_->target() != 1) popoverSpring_->setTarget(1, moving);
  } else if (shownPopover_) {
    if (popoverSpring_->target() != 0) popoverSpring_->setTarget(0, moving);
    if (!popoverSpring_->isAnimating() && popoverSpring_->value() <= 0.001) shownPopover_.reset();
  }
  return {shownPopover_, popoverSpring_->value()};
}

QPointF IllustratedCityMemoryMapView::widgetPointForStagePoint(QPointF canvasPoint) {
  const QSizeF canvas = MapPosterAspects::canvasSize(scene_.aspect);
  return stageTransform(scene_.camera, tilt(), canvas).map(canvasPoint) * previewScale();
}

std::optional<QString> IllustratedCityMemoryMapView::itemAt(QPointF widgetPoint) {
  const QSizeF canvas = MapPosterAspects::canvasSize(scene_.aspect);
  bool invertible = false;
  const QTransform inverse = stageTransform(scene_.camera, tilt(), canvas).inverted(&invertible);
  if (!invertible) return std::nullopt;
  const QPointF p = inverse.map(canvasPoint(widgetPoint));
  const auto stops = placeStops(scene_.blueprint.stops, scene_.stopScreenPoints, canvas);
  const auto landmarks = placeLandmarks(scene_.landmarks, stops, canvas);
  // A hovered marker counts as raised and is tested before the flat ones, which keeps the hover
  // from flipping between overlapping markers.
  const auto active = [&](const QString& id) {
    return (scene_.selectedItem && scene_.selectedItem->id == id) || hovered_ == id;
  };
  // Front to back, as they are drawn: raised pins, raised landmarks, pins, landmarks.
  for (int pass = 0; pass < 4; ++pass) {
    const bool raised = pass < 2;
    if (pass % 2 == 0) {
      for (auto it = stops.rbegin(); it != stops.rend(); ++it)
        if (active(it->first.id) == raised &&
            StudioPosterArt::markerHitRect(it->second + QPointF(0, -18), {.label = pinLabel(it->first), .scale = 1.05})
                .contains(p))
          return it->first.id;
    } else {
      for (auto it = landmarks.rbegin(); it != landmarks.rend(); ++it)
        if (active(it->first.id) == raised &&
            StudioPosterArt::markerHitRect(it->second + QPointF(0, -16), {.label = it->first.name, .scale = 0.9})
                .contains(p))
          return it->first.id;
    }
  }
  return std::nullopt;
}

void IllustratedCityMemoryMapView::changed() {
  invalidate();
  if (onChanged) onChanged();
}

// Tests run from the top layer down: card, buttons, chips and fixed plates, then markers. A hit on
// the chrome returns even when it does nothing, or the tap would fall through to a marker beneath
// or close the card.
void IllustratedCityMemoryMapView::tapAt(QPointF widgetPoint) {
  if (!interactive_) return;
  const QSizeF canvas = MapPosterAspects::canvasSize(scene_.aspect);
  const QPointF c = canvasPoint(widgetPoint);
  const IllustratedMapPainter::Chrome chrome = IllustratedMapPainter::layoutChrome(scene_, true);
  if (scene_.selectedItem && chrome.popoverClose.contains(c)) {
    setPopoverMotion(0.3, 0.8);
    scene_.selectedItem.reset();
    changed();
    return;
  }
  if (scene_.selectedItem && chrome.popover.contains(c)) return;
  if (chrome.dayButton.contains(c) || chrome.nightButton.contains(c)) {
    const bool night = chrome.nightButton.contains(c);
    if (scene_.isNightMode != night) {
      scene_.isNightMode = night;
      // The spring is aimed together with the mode, because paintEvent jumps straight to the new
      // mode when the two disagree.
      nightSpring_->setTarget(night ? 1 : 0, animated());
      changed();
    }
    return;
  }
  const auto stops = placeStops(scene_.blueprint.stops, scene_.stopScreenPoints, canvas);
  for (const auto& [index, card] : chrome.chips) {
    if (!card.contains(c)) continue;
    // The chip's index is used on the placed stops, so both lists must share one order.
    const auto& [stop, point] = stops[size_t(index)];
    const auto popover = stopPopover(scene_.blueprint, stop, index, point, scene_.stopAIMemories, StopTap::Chip);
    animateCamera(chipFocus(scene_.camera, point, canvas), 0.42, 0.82, reduceMotion && reduceMotion());
    if (onWalkToPoint) onWalkToPoint(point, popover);
    return;
  }
  if (chrome.titleCard.contains(c) || chrome.caption.contains(c) || chrome.seal.contains(c) ||
      chrome.compass.contains(c))
    return;
  if (const auto id = itemAt(widgetPoint)) {
    for (size_t i = 0; i < stops.size(); ++i) {
      if (stops[i].first.id != *id) continue;
      const auto popover =
          stopPopover(scene_.blueprint, stops[i].first, int(i), stops[i].second, scene_.stopAIMemories, StopTap::Pin);
      if (onWalkToPoint) onWalkToPoint(stops[i].second, popover);
      return;
    }
    for (const auto& [landmark, point] : placeLandmarks(scene_.landmarks, stops, canvas)) {
      if (landmark.id != *id) continue;
      if (onWalkToPoint) onWalkToPoint(point, landmarkPopover(scene_.blueprint, landmark, point));
      return;
    }
  }
  if (scene_.selectedItem) {
    setPopoverMotion(0.3, 0.82);
    scene_.selectedItem.reset();
    changed();
  }
}

void IllustratedCityMemoryMapView::hoverAt(std::optional<QPointF> widgetPoint) {
  if (!interactive_) return;
  const std::optional<QString> under = widgetPoint ? itemAt(*widgetPoint) : std::nullopt;
  if (under == hovered_) return;
  // The marker left settles and the one entered lifts, each on its own spring.
  const bool moving = animated();
  const auto spring = [&](const QString& id, double target) {
    DSSpringValue*& s = hoverSprings_[id];
    if (!s) s = new DSSpringValue(DSAnimation::spring(0.3, 0.68), [this] { invalidate(); }, this, 1 - target);
    s->setTarget(target, moving);
  };
  if (hovered_) spring(*hovered_, 0);
  if (under) spring(*under, 1);
  hovered_ = under;
  setCursor(under ? Qt::PointingHandCursor : Qt::ArrowCursor);
  invalidate();
}

// widgetTranslation is the whole way since the press, so it is applied to the offset saved at the
// first step; using the current offset would count earlier movement again. Ending comes before the
// interactive_ test, so a drag is closed even if interaction was switched off meanwhile.
void IllustratedCityMemoryMapView::dragBy(QPointF widgetTranslation, bool ended) {
  if (ended) {
    dragging_ = false;
    return;
  }
  if (!interactive_) return;
  // A camera spring left running would overwrite the dragged offset at its next step.
  stopCameraAnimation();
  if (!dragging_) {
    dragging_ = true;
    dragStartOffset_ = scene_.camera.offset;
  }
  scene_.camera.offset = dragOffset(dragStartOffset_, widgetTranslation / previewScale(), scene_.camera.zoom,
                                    MapPosterAspects::canvasSize(scene_.aspect));
  changed();
}

void IllustratedCityMemoryMapView::magnify(double factorDelta) {
  if (!interactive_) return;
  stopCameraAnimation();
  // The namespace is spelled out because this member hides the free function of the same name.
  scene_.camera = IllustratedMapLayout::magnify(scene_.camera, factorDelta);
  changed();
}

void IllustratedCityMemoryMapView::panBy(QPointF delta) {
  if (!interactive_) return;
  stopCameraAnimation();
  scene_.camera = pan(scene_.camera, delta, MapPosterAspects::canvasSize(scene_.aspect));
  changed();
}

void IllustratedCityMemoryMapView::paintEvent(QPaintEvent*) {
  using namespace IllustratedMapPainter;
  PosterScene scene = scene_;
  scene.hoveredID = hovered_;
  scene.walkerPosition = walker_.position();
  scene.walkerPhase = walker_.phase();
  scene.walkerFacingLeft = walker_.facingLeft();
  scene.tilt = tilt();
  for (auto it = hoverSprings_.cbegin(); it != hoverSprings_.cend(); ++it) scene.hoverAmounts.insert(it.key(), it.value()->value());
  followSelection();
  for (auto it = highlightSprings_.cbegin(); it != highlightSprings_.cend(); ++it) {
    scene.highlightAmounts.insert(it.key(), it.value()->value());
  }
  // The poster's own switch springs; any other change of the mode (the sheet's first sync with
  // the appearance) shows at once.
  if (nightSpring_->target() != (scene_.isNightMode ? 1 : 0)) nightSpring_->setTarget(scene_.isNightMode ? 1 : 0, false);
  scene.nightAmount = nightSpring_->value();
  // The copy gets the card popover() still shows, not the bare selection, so a closing card stays
  // visible until it has left.
  std::tie(scene.selectedItem, scene.popoverPresence) = popover();
  const qreal dpr = devicePixelRatioF();
  const auto cached = [&](QPixmap& cache, Layers layers) {
    // A layer is redrawn when it was emptied or its pixel size is off: 400 by 600 at a ratio of 2
    // needs 800 by 1200, so moving to a screen with a ratio of 1 rebuilds it.
    if (!cache.isNull() && cache.size() == size() * dpr) return;
    cache = QPixmap(size() * dpr);
    cache.setDevicePixelRatio(dpr);
    cache.fill(Qt::transparent);
    QPainter p(&cache);
    p.scale(previewScale(), previewScale());
    paintLayers(p, scene, interactive_, layers);
  };
  cached(stageCache_, Stage);
  cached(chromeCache_, ChromeLayer);
  QPainter painter(this);
  painter.drawPixmap(0, 0, stageCache_);
  painter.save();
  painter.scale(previewScale(), previewScale());
  paintLayers(painter, scene, interactive_, Walker);
  painter.restore();
  painter.drawPixmap(0, 0, chromeCache_);
}

void IllustratedCityMemoryMapView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressAt_ = event->position();
  dragging_ = false;
}

void IllustratedCityMemoryMapView::mouseMoveEvent(QMouseEvent* event) {
  // While the button is held the hover stays as it was. At a preview scale of 0.5, 2 widget pixels
  // make the 4 points that start a drag, and a started drag goes on even when the pointer returns
  // to the press.
  if (pressAt_ && (event->buttons() & Qt::LeftButton)) {
    const QPointF translation = event->position() - *pressAt_;
    // A drag starts after 4 points on the poster.
    if (dragging_ || QLineF(QPointF(), translation / previewScale()).length() >= 4) dragBy(translation, false);
    return;
  }
  hoverAt(event->position());
}

void IllustratedCityMemoryMapView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressAt_) return;
  // Read before dragBy clears it, so that a release after a drag doesn't count as a tap.
  const bool wasDragging = dragging_;
  dragBy({}, true);
  pressAt_.reset();
  if (!wasDragging) tapAt(event->position());
}

void IllustratedCityMemoryMapView::leaveEvent(QEvent*) { hoverAt(std::nullopt); }

void IllustratedCityMemoryMapView::wheelEvent(QWheelEvent* event) {
  if (!interactive_) return;
  const QPoint pixels = event->pixelDelta();
  const QPoint angle = event->angleDelta();
  if (event->modifiers() & Qt::ControlModifier) {
    // One wheel notch is 120 units and stands for 10 pixels here, so Ctrl with one notch passes 10
    // * 0.012 = 0.12 to magnify; a plain notch passes 0.04.
    const double dy = !pixels.isNull() ? pixels.y() : angle.y() / 120.0 * 10;
    magnify(dy * 0.012);
  } else if (!pixels.isNull()) {
    panBy(QPointF(pixels.x() * 1.15, pixels.y() * 1.15));  // trackpad: two fingers glide the map
  } else {
    magnify(angle.y() / 120.0 * 0.04);  // a mouse wheel zooms
  }
  event->accept();
}

bool IllustratedCityMemoryMapView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    // Changes of 0.001 or less go on to QWidget, which saves redrawing both caches for them.
    if (gesture->gestureType() == Qt::ZoomNativeGesture && std::abs(gesture->value()) > 0.001) {
      magnify(gesture->value());
      return true;
    }
  }
  return QWidget::event(event);
}
