#include "MapGPSOverlayView.h"

#include "MapGPSAssistStore.h"
#include "MapGeometry.h"
#include "GPSAssetThumbCache.h"
#include "mapcanvas/MapView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QColor kTargetColor(0xFF, 0x8A, 0x1F);
const QColor kPrevColor(0x34, 0xC7, 0x59);
const QColor kNextColor(0x0A, 0x84, 0xFF);

mapcanvas::Coordinate toMap(const MapCoordinate& c) { return {c.latitude, c.longitude}; }

void drawCard(QPainter& p, QPointF tip, qreal size, const QColor& color, const QImage& image, const QString& badge) {
  // A rounded photo card standing on a pointer whose point is the position itself.
  const QRectF card(tip.x() - size / 2, tip.y() - size - 10, size, size);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 60));
  p.drawRoundedRect(card.translated(0, 2), 12, 12);
  p.setBrush(color);
  p.drawPolygon(QPolygonF{QPointF(tip.x() - 7, card.bottom() - 1), QPointF(tip.x() + 7, card.bottom() - 1), tip});
  p.drawRoundedRect(card, 12, 12);
  const QRectF photo = card.adjusted(3, 3, -3, -3);
  QPainterPath clip;
  clip.addRoundedRect(photo, 9, 9);
  p.save();
  p.setClipPath(clip);
  p.fillRect(photo, QColor::fromRgbF(0.94f, 0.915f, 0.875f));
  if (!image.isNull()) {
    const QSizeF s = QSizeF(image.size()).scaled(photo.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(photo.center().x() - s.width() / 2, photo.center().y() - s.height() / 2, s.width(), s.height()), image);
  }
  p.restore();
  if (!badge.isEmpty()) {
    QFont f = p.font();
    f.setPointSizeF(7.5);
    f.setBold(true);
    p.setFont(f);
    const qreal w = QFontMetricsF(f).horizontalAdvance(badge) + 10;
    const QRectF r(card.center().x() - w / 2, card.top() - 9, w, 15);
    p.setBrush(color);
    p.drawRoundedRect(r, 7.5, 7.5);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, badge);
    p.setPen(Qt::NoPen);
  }
  p.setBrush(Qt::white);
  p.drawEllipse(tip, 3.5, 3.5);
  p.setBrush(color);
  p.drawEllipse(tip, 2.2, 2.2);
}

}  // namespace

double MapGPSOverlayState::circleRadius(double clusterRadiusMeters) {
  return std::clamp(clusterRadiusMeters * 0.13, 36.0, 125.0);
}

MapGPSOverlayState MapGPSOverlayState::from(const MapGPSAssistStore& store) {
  MapGPSOverlayState s;
  const MissingGPSCluster* cluster = store.selectedCluster();
  if (!cluster) return s;
  s.target = store.pickedCoordinate();
  s.targetPath = store.focusedPhotoPath().isEmpty() ? cluster->coverPath : store.focusedPhotoPath();
  if (cluster->prevAnchor) {
    s.prevAnchor = cluster->prevAnchor->coordinate;
    s.prevPath = cluster->prevAnchor->filePath;
  }
  if (cluster->nextAnchor) {
    s.nextAnchor = cluster->nextAnchor->coordinate;
    s.nextPath = cluster->nextAnchor->filePath;
  }
  s.circleMeters = circleRadius(cluster->radiusMeters);
  s.route = store.inferredRouteCoords();
  return s;
}

MapGPSOverlayView::MapGPSOverlayView(mapcanvas::MapView& map, MapGPSAssistStore& store)
    : QWidget(&map), map_(map), store_(store) {
  setObjectName(QStringLiteral("map.gps.overlay"));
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
  connect(&store_, &MapGPSAssistStore::trackpadPanPickModeChanged, this, qOverload<>(&QWidget::update));
  connect(&map, &mapcanvas::MapView::clicked, this, [this](QPointF at) {
    if (!isVisible() || !store_.selectedCluster() || store_.trackpadPanPickMode()) return;
    store_.pickCoordinateOnMap({map_.coordinateFor(at).latitude, map_.coordinateFor(at).longitude});
  });
  for (auto changed : {&MapGPSAssistStore::selectedClusterIDChanged, &MapGPSAssistStore::pickedCoordinateChanged,
                       &MapGPSAssistStore::focusedPhotoPathChanged, &MapGPSAssistStore::routeChanged})
    connect(&store_, changed, this, &MapGPSOverlayView::refresh);
  refresh();
}

void MapGPSOverlayView::cameraMoved() {
  update();
  if (!store_.trackpadPanPickMode() || !isVisible()) return;
  if (map_.isUserInteracting()) userPanned_ = true;
  if (userPanned_) settle_->start();
}

void MapGPSOverlayView::panSettled() {
  if (map_.isUserInteracting()) {
    settle_->start();
    return;
  }
  if (!userPanned_ || !store_.trackpadPanPickMode() || !store_.selectedCluster()) return;
  userPanned_ = false;
  const mapcanvas::Coordinate centre = map_.coordinateFor(QRectF(map_.rect()).center());
  store_.pickCoordinateOnMap({centre.latitude, centre.longitude});
}

std::optional<QPointF> MapGPSOverlayView::crosshairPoint() const {
  if (!store_.trackpadPanPickMode() || !store_.selectedCluster()) return std::nullopt;
  return QRectF(map_.rect()).center();
}

void MapGPSOverlayView::drawCrosshair(QPainter& p, QPointF dot) const {
  const QColor accent = kTargetColor;
  // Dot, stem, photo and label, stacked upwards from the centre.
  p.setPen(Qt::NoPen);
  p.setBrush(accent);
  p.drawEllipse(dot, 4.5, 4.5);
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(dot, 3.5, 3.5);
  p.setPen(Qt::NoPen);
  p.setBrush(accent);
  p.drawRect(QRectF(dot.x() - 1.1, dot.y() - 4.5 - 10, 2.2, 10));
  const QRectF photo(dot.x() - 24, dot.y() - 4.5 - 10 - 48, 48, 48);
  QPainterPath clip;
  clip.addRoundedRect(photo, 11, 11);
  p.save();
  p.setClipPath(clip);
  p.fillRect(photo, QColor::fromRgbF(0.94f, 0.915f, 0.875f));
  const QImage image = thumbs_.value(state_.targetPath);
  if (!image.isNull()) {
    const QSizeF s = QSizeF(image.size()).scaled(photo.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(photo.center().x() - s.width() / 2, photo.center().y() - s.height() / 2, s.width(), s.height()), image);
  }
  p.restore();
  p.setPen(QPen(accent, 2.6));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(photo.adjusted(1.3, 1.3, -1.3, -1.3), 10, 10);
  QFont f = p.font();
  f.setPointSizeF(8.5);
  f.setBold(true);
  p.setFont(f);
  const QString label = QStringLiteral("双指拖动地图对准落点");
  const qreal w = QFontMetricsF(f).horizontalAdvance(label) + 18;
  const QRectF pill(dot.x() - w / 2, photo.top() - 3 - 20, w, 20);
  p.setPen(Qt::NoPen);
  p.setBrush(accent);
  p.drawRoundedRect(pill, 10, 10);
  p.setPen(Qt::white);
  p.drawText(pill, Qt::AlignCenter, label);
}

void MapGPSOverlayView::refresh() {
  MapGPSOverlayState next = MapGPSOverlayState::from(store_);
  if (next == state_) return;
  state_ = std::move(next);
  loadThumbs();
  update();
}

void MapGPSOverlayView::loadThumbs() {
  QPointer<MapGPSOverlayView> self(this);
  for (const QString& path : {state_.targetPath, state_.prevPath, state_.nextPath}) {
    if (path.isEmpty() || thumbs_.contains(path)) continue;
    GPSAssetThumbCache::load(path, [self, path](const QImage& image) {
      if (!self) return;
      self->thumbs_.insert(path, image);
      self->update();
    });
  }
}

QPointF MapGPSOverlayView::cardTip(const MapCoordinate& at) const { return map_.pointFor(toMap(at)); }

std::optional<QPointF> MapGPSOverlayView::targetPoint() const {
  if (dragging_) return dragPoint_;
  if (store_.trackpadPanPickMode()) return std::nullopt;  // the crosshair stands for it
  if (!state_.target) return std::nullopt;
  return cardTip(*state_.target);
}

std::optional<QPointF> MapGPSOverlayView::anchorPoint(bool previous) const {
  const std::optional<MapCoordinate>& anchor = previous ? state_.prevAnchor : state_.nextAnchor;
  if (!anchor) return std::nullopt;
  QPointF at = cardTip(*anchor);
  // An anchor almost on the target steps aside so both cards stay readable.
  if (state_.target && MapGeometry::distanceKm(*anchor, *state_.target) <= kNearKm)
    at.rx() += previous ? -kLateralOffset : kLateralOffset;
  return at;
}

void MapGPSOverlayView::paintEvent(QPaintEvent*) {
  if (!store_.selectedCluster()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const std::optional<QPointF> target = targetPoint();
  const std::optional<QPointF> prev = anchorPoint(true);
  const std::optional<QPointF> next = anchorPoint(false);

  // The inferred way between the anchors, else the dashed line from the earlier anchor
  // through the target to the later one.
  if (state_.route.size() >= 2) {
    QPolygonF way;
    for (const MapCoordinate& at : state_.route) way << cardTip(at);
    QPen pen(QColor::fromRgbF(0.93f, 0.44f, 0.16f, 0.88f), 3.2, Qt::DashLine, Qt::RoundCap);
    pen.setDashPattern({7 / 3.2, 6 / 3.2});
    p.setPen(pen);
    p.drawPolyline(way);
  }
  QPolygonF line;
  if (prev) line << *prev;
  if (target) line << *target;
  if (next) line << *next;
  if (state_.route.size() < 2 && line.size() >= 2) {
    QPen pen(QColor(kTargetColor.red(), kTargetColor.green(), kTargetColor.blue(), 200), 2.4, Qt::DashLine, Qt::RoundCap);
    pen.setDashPattern({4, 3});
    p.setPen(pen);
    p.drawPolyline(line);
  }
  if (target && state_.target && !dragging_) {
    // Metres on the ground to pixels at the target's latitude.
    const double degrees = state_.circleMeters / 111320.0;
    const QPointF north = cardTip({state_.target->latitude + degrees, state_.target->longitude});
    const qreal r = std::max<qreal>(4, std::abs(north.y() - target->y()));
    p.setPen(QPen(kTargetColor, 1.5));
    QColor fill = kTargetColor;
    fill.setAlphaF(0.16f);
    p.setBrush(fill);
    p.drawEllipse(*target, r, r);
  }
  if (prev) drawCard(p, *prev, kAnchorSize, kPrevColor, thumbs_.value(state_.prevPath), QStringLiteral("前"));
  if (next) drawCard(p, *next, kAnchorSize, kNextColor, thumbs_.value(state_.nextPath), QStringLiteral("后"));
  if (target) drawCard(p, *target, kTargetSize, kTargetColor, thumbs_.value(state_.targetPath), QStringLiteral("落点"));
  if (const auto dot = crosshairPoint()) drawCrosshair(p, *dot);
}

bool MapGPSOverlayView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &map_ && event->type() == QEvent::Resize) setGeometry(map_.rect());
  if (watched != &map_ || !isVisible()) return false;
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const std::optional<QPointF> target = targetPoint();
    if (mouse->button() != Qt::LeftButton || !target) return false;
    const QRectF card(target->x() - kTargetSize / 2, target->y() - kTargetSize - 10, kTargetSize, kTargetSize + 10);
    if (!card.contains(mouse->position())) return false;
    dragging_ = true;
    dragPoint_ = *target;
    grabOffset_ = *target - mouse->position();
    return true;
  }
  if (!dragging_) return false;
  if (event->type() == QEvent::MouseMove) {
    dragPoint_ = static_cast<QMouseEvent*>(event)->position() + grabOffset_;
    update();
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    dragging_ = false;
    const mapcanvas::Coordinate at = map_.coordinateFor(static_cast<QMouseEvent*>(event)->position() + grabOffset_);
    store_.pickCoordinateOnMap({at.latitude, at.longitude});
    update();
    return true;
  }
  return false;
}
