/*
 * Draws the GPS proposal of the selected cluster over the map and turns clicks, card drags and
 * pans into picked coordinates. Store signals lead to refresh, which takes a snapshot of the
 * store, loads the thumbnails it names and repaints. Geographic positions are turned into pixels
 * at paint time, so a camera move needs a repaint but no new snapshot. The overlay lets mouse
 * events through and watches them as an event filter on the map. Picks go to the store and come
 * back through its signals, so the picked position is kept there and not here.
 */
#include "MapGPSOverlayView.h"

#include "GPSAssetThumbCache.h"
#include "MapGPSAssistStore.h"
#include "MapGPSPalette.h"
#include "MapGPSThumbnail.h"
#include "MapGeometry.h"
#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSShadowCache.h"
#include "design/DSSurface.h"
#include "mapcanvas/MapView.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

mapcanvas::Coordinate toMap(const MapCoordinate& c) { return {c.latitude, c.longitude}; }

// The measures of a photo card (target or anchor), from its dot upwards.
struct CardStyle {
  QColor color;
  qreal side;          // C
  qreal thumbRadius;
  qreal borderRadius;
  qreal borderWidth;
  qreal shadowOpacity;
  qreal shadowRadius;
  qreal gap;           // G
  qreal dot;           // R
  qreal badgeFont;
  // For the target this is 58 + 11 + 2 * 5 + 19 = 98, which puts the dot's centre 98 - 5 - 1 = 92
  // below the top; for an anchor it is 81 and 76.5.
  qreal height() const { return side + gap + 2 * dot + 19; }
  // The dot's centre below the view's top.
  qreal dotY() const { return height() - dot - 1; }
};

const CardStyle kTarget{MapGPSPalette::target, 58, 13, 12, 3.2, 0.34, 9, 11, 5, 10};
CardStyle anchorStyle(bool previous) {
  return {previous ? MapGPSPalette::previous : MapGPSPalette::next, 46, 10, 9, 2.4, 0.2, 5, 9, 3.5, 9.2};
}

// The card's photo frame for a dot at `foot`.
QRectF cardRect(const CardStyle& s, QPointF foot) {
  // The frame starts 12 below the card's top to leave room for the badge, which is 17 high and so
  // overlaps the photo by 5. For the target the frame spans from 80 to 22 above the foot.
  return QRectF(foot.x() - s.side / 2, foot.y() - s.dotY() + 12, s.side, s.side);
}

void drawCard(QPainter& p, const CardStyle& s, QPointF foot, qreal lateral, const QImage& image, const QString& badge) {
  // The card is laid out in a column 96 wide centred on the foot, hence the 48 here, the pointer's
  // base from 42 to 54 and the badge's centring in 96.
  const QPointF origin(foot.x() - 48, foot.y() - s.dotY());
  // The leader from a card that stood aside back to its true place.
  if (std::abs(lateral) > 2) {
    QPen leader(ColorMix::withAlpha(s.color, 0.75), 1.6);
    // Qt counts dashes in pen widths, so dividing by the width gives dashes and gaps of 3 pixels.
    // The patterns in paintEvent are written the same way.
    leader.setDashPattern({3 / 1.6, 3 / 1.6});
    p.setPen(leader);
    p.drawLine(foot, QPointF(foot.x() - lateral, foot.y()));
  }
  // Pointer and dot.
  p.setPen(Qt::NoPen);
  p.setBrush(s.color);
  // The pointer's base lies 1 above the photo's lower edge and is covered by the card painted
  // later, so no gap shows between the two.
  p.drawPolygon(QPolygonF{origin + QPointF(42, s.side + 11), origin + QPointF(54, s.side + 11), foot - QPointF(0, 2)});
  p.setPen(QPen(Qt::white, 1.8));
  p.drawEllipse(foot, s.dot, s.dot);
  // The card: shadow, photo, border.
  const QRectF card = cardRect(s, foot);
  DSShadowCache::paint(p, card, s.thumbRadius, s.shadowRadius, QPointF(0, 3), QColor::fromRgbF(0, 0, 0, float(s.shadowOpacity)));
  MapGPSThumbnail::paint(p, card, image, s.thumbRadius);
  p.setPen(QPen(s.color, s.borderWidth));
  p.setBrush(Qt::NoBrush);
  // The pen is centred on its path, so half its width is added to keep the stroke 1.2 inside the
  // photo's edge; for the target the inset is 1.2 + 1.6 = 2.8.
  const qreal inset = 1.2 + s.borderWidth / 2;
  p.drawRoundedRect(card.adjusted(inset, inset, -inset, -inset), s.borderRadius, s.borderRadius);
  // The badge over it.
  if (!badge.isEmpty()) {
    const QFont font = DS::Font::system(s.badgeFont, QFont::DemiBold);
    const QFontMetricsF fm(font);
    // A caption 60 wide gives a badge of 74. One of 100 is capped at 92 and its text elided to 84,
    // so a badge stays inside the column.
    const qreal w = std::min<qreal>(92, std::ceil(fm.horizontalAdvance(badge)) + 14);
    const QRectF r(origin.x() + (96 - w) / 2, origin.y(), w, 17);
    p.setPen(QPen(ColorMix::withAlpha(Qt::white, 0.92), 1.2));
    p.setBrush(s.color);
    p.drawRoundedRect(r.adjusted(0.6, 0.6, -0.6, -0.6), 8.5, 8.5);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignCenter, fm.elidedText(badge, Qt::ElideRight, w - 8));
  }
}

}  // namespace

// The circle grows with the cluster but stays within 36 to 125 metres: a radius of 500 gives 65,
// 200 gives 26 and is raised to 36, and 1000 gives 130 and is cut to 125.
double MapGPSOverlayState::circleRadius(double clusterRadiusMeters) {
  return std::clamp(clusterRadiusMeters * 0.13, 36.0, 125.0);
}

// A count of 0 reads like a single photo. With 3 photos and no time the caption is "已选 3 张"; with
// a time, the count and the time are joined.
QString MapGPSOverlayState::targetCaptionFor(int writeCount, const QString& shortTime) {
  if (writeCount <= 1) return shortTime.isEmpty() ? QStringLiteral("当前落点") : QStringLiteral("当前 · ") + shortTime;
  return shortTime.isEmpty() ? QStringLiteral("已选 %1 张").arg(writeCount) : QStringLiteral("%1 张 · %2").arg(writeCount).arg(shortTime);
}

// Collects all that depends on the cluster in one comparable value. Without a selected cluster the
// default state goes back untouched, and the painting and hit tests go by its active flag.
MapGPSOverlayState MapGPSOverlayState::from(const MapGPSAssistStore& store) {
  MapGPSOverlayState s;
  const MissingGPSCluster* cluster = store.selectedCluster();
  if (!cluster) return s;
  s.active = true;
  // The picked position, else the cluster's own proposal.
  s.target = store.pickedCoordinate() ? store.pickedCoordinate() : cluster->suggested;
  const MissingGPSPhotoItem* focused = store.focusedPhoto();
  // A focused photo without a file path is shown by the cluster's cover, while the caption below
  // still takes the focused photo's time.
  s.targetPhotoPath = focused && !focused->filePath.isEmpty() ? focused->filePath : cluster->coverPath;
  s.targetCaption = targetCaptionFor(store.activeWriteCount(), focused ? focused->shortTime() : QString());
  if (cluster->prevAnchor) {
    s.prevAnchor = cluster->prevAnchor->coordinate;
    s.prevPhotoPath = cluster->prevAnchor->filePath;
    const QString time = cluster->prevAnchor->shortTime();
    s.prevCaption = time.isEmpty() ? QStringLiteral("前序锚点") : QStringLiteral("前 · ") + time;
  }
  if (cluster->nextAnchor) {
    s.nextAnchor = cluster->nextAnchor->coordinate;
    s.nextPhotoPath = cluster->nextAnchor->filePath;
    const QString time = cluster->nextAnchor->shortTime();
    s.nextCaption = time.isEmpty() ? QStringLiteral("后序锚点") : QStringLiteral("后 · ") + time;
  }
  s.circleMeters = circleRadius(cluster->radiusMeters);
  s.route = store.inferredRouteCoords();
  s.hideTargetPin = store.trackpadPanPickMode();
  return s;
}

MapGPSOverlayView::MapGPSOverlayView(mapcanvas::MapView& map, MapGPSAssistStore& store)
    : QWidget(&map), map_(map), store_(store) {
  setObjectName(QStringLiteral("map.gps.overlay"));
  // Presses and hover reach the map beneath, where eventFilter sees them before the map does and
  // takes only those meant for a card.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(map.rect());
  map.installEventFilter(this);
  // A pan ends when the camera has been still for a moment with no gesture under way; on X11
  // nothing tells the end of a two-finger scroll.
  settle_ = new QTimer(this);
  settle_->setObjectName(QStringLiteral("map.gps.overlay.settle"));
  settle_->setSingleShot(true);
  settle_->setInterval(150);
  connect(settle_, &QTimer::timeout, this, &MapGPSOverlayView::panSettled);
  connect(&map, &mapcanvas::MapView::cameraChanged, this, &MapGPSOverlayView::cameraMoved);
  // A click on the map picks there while a cluster is chosen, in either pick mode.
  connect(&map, &mapcanvas::MapView::clicked, this, [this](QPointF at) {
    if (!isVisible() || !store_.selectedCluster()) return;
    const mapcanvas::Coordinate c = map_.coordinateFor(at);
    store_.pickCoordinateOnMap({c.latitude, c.longitude});
  });
  // The loop needs these signals to share one member pointer type; one with other parameters has
  // to be connected on its own.
  for (auto changed : {&MapGPSAssistStore::selectedClusterIDChanged, &MapGPSAssistStore::pickedCoordinateChanged,
                       &MapGPSAssistStore::focusedPhotoPathChanged, &MapGPSAssistStore::routeChanged,
                       &MapGPSAssistStore::selectedPhotosChanged, &MapGPSAssistStore::trackpadPanPickModeChanged,
                       &MapGPSAssistStore::clustersChanged})
    connect(&store_, changed, this, &MapGPSOverlayView::refresh);
  // The place name is not part of the snapshot, so a repaint is enough.
  connect(&store_, &MapGPSAssistStore::pickedPlaceNameChanged, this, qOverload<>(&QWidget::update));
  // The cards are painted; assistive technology reads them by their hover titles and badges.
  DSAccessibleItems::install(this, QAccessible::Grouping, [this] { return accessibleCards(); });
  setAccessibleName(QStringLiteral("补全定位地图标注"));
  refresh();
}

void MapGPSOverlayView::cameraMoved() {
  update();
  if (!store_.trackpadPanPickMode() || !isVisible()) return;
  // Only a gesture marks the pan as the user's, so a camera moved by the program alone picks
  // nothing. Once marked, each further camera change restarts the 150 ms wait, also after the
  // gesture has ended.
  if (map_.isUserInteracting()) userPanned_ = true;
  if (userPanned_) settle_->start();
}

void MapGPSOverlayView::panSettled() {
  // Fingers or a button may rest without moving the camera, so the wait starts again until the
  // gesture is over.
  if (map_.isUserInteracting()) {
    settle_->start();
    return;
  }
  if (!userPanned_ || !store_.trackpadPanPickMode() || !store_.selectedCluster()) return;
  // Cleared before the pick, so that a camera move following from it without a gesture does not
  // count as another pan.
  userPanned_ = false;
  // This is the same point crosshairPoint() gives, so the pick lands under the crosshair's dot.
  const mapcanvas::Coordinate centre = map_.coordinateFor(QRectF(map_.rect()).center());
  store_.pickCoordinateOnMap({centre.latitude, centre.longitude});
}

std::optional<QPointF> MapGPSOverlayView::crosshairPoint() const {
  if (!isVisible() || !store_.trackpadPanPickMode()) return std::nullopt;
  return QRectF(map_.rect()).center();
}

QString MapGPSOverlayView::crosshairLabel() const {
  return store_.pickedPlaceName().isEmpty() ? QStringLiteral("双指拖动地图对准落点") : store_.pickedPlaceName();
}

void MapGPSOverlayView::drawCrosshair(QPainter& p, QPointF dot) const {
  const QColor accent = DS::Color::accent.current();
  // From the dot upwards, 3 apart: dot, stem, photo, label.
  const QRectF dotRect(dot.x() - 4.5, dot.y() - 4.5, 9, 9);
  DSShadowCache::paint(p, dotRect, 4.5, 5, QPointF(0, 0), ColorMix::withAlpha(accent, 0.5));
  p.setPen(Qt::NoPen);
  p.setBrush(accent);
  p.drawEllipse(dotRect);
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(dotRect.adjusted(1, 1, -1, -1));
  const QRectF stem(dot.x() - 1.1, dotRect.top() - 3 - 10, 2.2, 10);
  p.setPen(Qt::NoPen);
  p.setBrush(accent);
  p.drawRect(stem);
  const QRectF photo(dot.x() - 24, stem.top() - 3 - 48, 48, 48);
  DSShadowCache::paint(p, photo, 11, 8, QPointF(0, 4), QColor::fromRgbF(0, 0, 0, 0.28f));
  // The focused photo, else the cluster's cover; none without a cluster.
  const QString path = state_.active ? state_.targetPhotoPath : QString();
  // Until its load has answered, a path yields a null image here; the repaint after the load
  // brings the photo.
  MapGPSThumbnail::paint(p, photo, thumbs_.value(path), 11);
  DSSurface::strokeInside(p, photo, 11, accent, 2.6);
  const QFont font = DS::Font::system(10.5, QFont::DemiBold, DS::Font::Design::Rounded);
  const QString label = crosshairLabel();
  const qreal w = QFontMetricsF(font).horizontalAdvance(label) + 18;
  const qreal h = DS::Font::lineHeight(font) + 7;
  const QRectF pill(dot.x() - w / 2, photo.top() - 3 - h, w, h);
  DSShadowCache::paint(p, pill, h / 2, 5, QPointF(0, 2), QColor::fromRgbF(0, 0, 0, 0.22f));
  p.setPen(Qt::NoPen);
  p.setBrush(accent);
  p.drawRoundedRect(pill, h / 2, h / 2);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(pill, Qt::AlignCenter, label);
}

void MapGPSOverlayView::refresh() {
  MapGPSOverlayState next = MapGPSOverlayState::from(store_);
  if (next == state_) {
    update();  // the pick mode and the place name are drawn from the store itself
    return;
  }
  state_ = std::move(next);
  // Reads the paths from state_, so it has to follow the assignment.
  loadThumbs();
  update();
}

void MapGPSOverlayView::loadThumbs() {
  // The load may answer after the overlay is gone; the guarded pointer lets the callback notice
  // this.
  QPointer<MapGPSOverlayView> self(this);
  for (const QString& path : {state_.targetPhotoPath, state_.prevPhotoPath, state_.nextPhotoPath}) {
    // Whatever image arrives is kept under its path, so a path that has been answered is not asked
    // for again.
    if (path.isEmpty() || thumbs_.contains(path)) continue;
    GPSAssetThumbCache::load(path, [self, path](const QImage& image) {
      if (!self) return;
      self->thumbs_.insert(path, image);
      self->update();
    });
  }
}

QPointF MapGPSOverlayView::pointOf(const MapCoordinate& at) const { return map_.pointFor(toMap(at)); }

std::optional<QPointF> MapGPSOverlayView::targetPoint() const {
  // During a drag the card follows the pointer, whatever the store holds, until the release picks
  // a position.
  if (dragging_) return dragPoint_;
  if (!state_.active || state_.hideTargetPin || !state_.target) return std::nullopt;  // the crosshair stands for it
  return pointOf(*state_.target);
}

std::optional<QPointF> MapGPSOverlayView::anchorTruePoint(bool previous) const {
  const std::optional<MapCoordinate>& anchor = previous ? state_.prevAnchor : state_.nextAnchor;
  if (!state_.active || !anchor) return std::nullopt;
  return pointOf(*anchor);
}

// The step aside is in pixels, to the left for the previous anchor and to the right for the next,
// so it looks the same at any zoom. Nearness is measured from the stored target and not from the
// drag point, so anchors do not jump while the target is dragged.
std::optional<QPointF> MapGPSOverlayView::anchorPoint(bool previous) const {
  std::optional<QPointF> at = anchorTruePoint(previous);
  if (!at) return std::nullopt;
  const std::optional<MapCoordinate>& anchor = previous ? state_.prevAnchor : state_.nextAnchor;
  // An anchor almost on the target steps aside so both cards stay readable.
  if (state_.target && MapGeometry::distanceKm(*anchor, *state_.target) < kNearKm)
    at->rx() += previous ? -kLateralOffset : kLateralOffset;
  return at;
}

std::optional<qreal> MapGPSOverlayView::circlePixels() const {
  // The circle belongs to the stored target, which stays put during a drag, so it is hidden until
  // the new position is picked.
  if (!state_.active || state_.hideTargetPin || !state_.target || dragging_ || state_.circleMeters <= kCircleMinMeters)
    return std::nullopt;
  // Metres on the ground to pixels at the target's latitude.
  const double degrees = state_.circleMeters / 111320.0;
  // A second point is set north of the target by the radius and the pixel distance between the two
  // is taken. For 65 metres that is 65 / 111320, about 0.00058 degrees. The result is at least 2
  // pixels, so the circle does not vanish when zoomed far out.
  const QPointF north = pointOf({state_.target->latitude + degrees, state_.target->longitude});
  return std::max<qreal>(2, std::abs(north.y() - pointOf(*state_.target).y()));
}

// The order sets what lies on top: route, circle, anchors, target, crosshair. The crosshair is
// drawn outside the active check because it shows in pan mode even without a cluster.
void MapGPSOverlayView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (state_.active) {
    // The inferred route only: no line is drawn where there is none.
    if (state_.route.size() >= 2) {
      QPolygonF way;
      for (const MapCoordinate& at : state_.route) way << pointOf(at);
      QPen pen(ColorMix::withAlpha(MapGPSPalette::target, 0.88), 3.2, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin);
      pen.setDashPattern({7 / 3.2, 6 / 3.2});
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(way);
    }
    if (const std::optional<qreal> r = circlePixels()) {
      QPen pen(ColorMix::withAlpha(MapGPSPalette::circle, 0.52), 1.2);
      pen.setDashPattern({5 / 1.2, 4 / 1.2});
      p.setPen(pen);
      p.setBrush(ColorMix::withAlpha(MapGPSPalette::circle, 0.06));
      p.drawEllipse(pointOf(*state_.target), *r, *r);
    }
    for (const bool previous : {true, false}) {
      const std::optional<QPointF> foot = anchorPoint(previous);
      if (!foot) continue;
      // This is 0 for an anchor at its true place, and drawCard then leaves out the leader. The
      // true point exists whenever anchorPoint() gave one.
      const qreal lateral = foot->x() - anchorTruePoint(previous)->x();
      drawCard(p, anchorStyle(previous), *foot, lateral, thumbs_.value(previous ? state_.prevPhotoPath : state_.nextPhotoPath),
               previous ? state_.prevCaption : state_.nextCaption);
    }
    if (const std::optional<QPointF> target = targetPoint()) {
      drawCard(p, kTarget, *target, 0, thumbs_.value(state_.targetPhotoPath), state_.targetCaption);
    }
  }
  if (const auto dot = crosshairPoint()) drawCrosshair(p, *dot);
}

// Any key other than "target" and "prev" gets the next anchor's title, so callers have to sort out
// the empty key first.
QString MapGPSOverlayView::cardTitle(const QString& card) {
  if (card == u"target") return QStringLiteral("当前待定位照片（可拖拽微调）");
  return card == u"prev" ? QStringLiteral("前序定位锚点") : QStringLiteral("后序定位锚点");
}

std::vector<DSAccessibleItem> MapGPSOverlayView::accessibleCards() const {
  std::vector<DSAccessibleItem> items;
  if (!isVisible()) return items;
  const auto add = [&](const QString& card, std::optional<QPointF> foot, qreal side, qreal dotY, const QString& caption) {
    if (!foot) return;
    DSAccessibleItem item;
    item.key = card;
    item.name = cardTitle(card);
    item.value = caption;
    item.role = QAccessible::Graphic;
    // The area runs from the badge's top to 6 below the dot's centre, for the target 92 + 6 = 98
    // high, and is rounded outwards to whole pixels.
    item.rect = QRectF(foot->x() - side / 2, foot->y() - dotY, side, dotY + 6).toAlignedRect();
    items.push_back(std::move(item));
  };
  add(QStringLiteral("prev"), anchorPoint(true), kAnchorSize, anchorStyle(true).dotY(), state_.prevCaption);
  add(QStringLiteral("next"), anchorPoint(false), kAnchorSize, anchorStyle(false).dotY(), state_.nextCaption);
  add(QStringLiteral("target"), targetPoint(), kTargetSize, kTarget.dotY(), state_.targetCaption);
  return items;
}

QString MapGPSOverlayView::cardAt(QPointF point) const {
  // The target is tested first because it is painted over the anchors. The frame is widened by 12
  // upwards to take in the badge and by 10 downwards towards the dot.
  if (const auto target = targetPoint(); target && cardRect(kTarget, *target).adjusted(0, -12, 0, 10).contains(point))
    return QStringLiteral("target");
  for (const bool previous : {true, false}) {
    if (const auto foot = anchorPoint(previous); foot && cardRect(anchorStyle(previous), *foot).adjusted(0, -12, 0, 10).contains(point))
      return previous ? QStringLiteral("prev") : QStringLiteral("next");
  }
  return {};
}

bool MapGPSOverlayView::eventFilter(QObject* watched, QEvent* event) {
  // Resizing comes before the visibility check, so a hidden overlay still fits the map when it is
  // shown again.
  if (watched == &map_ && event->type() == QEvent::Resize) setGeometry(map_.rect());
  if (watched != &map_ || !isVisible()) return false;
  // The cards' hover titles.
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // Positions in the map's events can be used unchanged, since the overlay covers exactly the
    // map's rectangle.
    const QString card = cardAt(help->pos());
    if (card.isEmpty()) return false;
    QToolTip::showText(help->globalPos(), cardTitle(card), &map_);
    return true;
  }
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const std::optional<QPointF> target = targetPoint();
    // Returning false leaves the press to the map. In pan mode there is no target point, so a drag
    // there moves the map and not the card.
    if (mouse->button() != Qt::LeftButton || !target) return false;
    // The grab area reaches 11 + 2 * 5 = 21 below the photo and so covers the pointer down to the
    // dot.
    if (!cardRect(kTarget, *target).adjusted(0, 0, 0, kTarget.gap + 2 * kTarget.dot).contains(mouse->position())) return false;
    dragging_ = true;
    dragPoint_ = *target;
    // Keeps the card from jumping to the pointer. A press at (100, 50) on a card with its foot at
    // (104, 90) stores (4, 40); moving to (110, 55) puts the foot at (114, 95).
    grabOffset_ = *target - mouse->position();
    // Consuming the press, and the moves and release of the drag, keeps the map from handling them
    // as a pan or a click of its own.
    return true;
  }
  if (!dragging_) return false;
  if (event->type() == QEvent::MouseMove) {
    dragPoint_ = static_cast<QMouseEvent*>(event)->position() + grabOffset_;
    update();
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    // Ended before the pick, so that whatever the store's signals trigger already reads the target
    // from the snapshot and not from the drag point.
    dragging_ = false;
    const mapcanvas::Coordinate at = map_.coordinateFor(static_cast<QMouseEvent*>(event)->position() + grabOffset_);
    store_.pickCoordinateOnMap({at.latitude, at.longitude});
    update();
    return true;
  }
  return false;
}
