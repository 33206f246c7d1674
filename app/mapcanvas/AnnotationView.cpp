#include "AnnotationView.h"

#include "mapcanvas/MapView.h"

#include <QPainter>

#include <cmath>

namespace mapcanvas {

QString toString(DragState state) {
  switch (state) {
    case DragState::None: return QStringLiteral("none");
    case DragState::Starting: return QStringLiteral("starting");
    case DragState::Dragging: return QStringLiteral("dragging");
    case DragState::Canceling: return QStringLiteral("canceling");
    case DragState::Ending: return QStringLiteral("ending");
  }
  return {};
}

AnnotationView::AnnotationView(AnnotationPtr annotation, QString reuseIdentifier)
    : annotation_(std::move(annotation)), reuseIdentifier_(std::move(reuseIdentifier)) {}

AnnotationView::~AnnotationView() = default;

void AnnotationView::setAnnotation(AnnotationPtr annotation) {
  annotation_ = std::move(annotation);
  setNeedsDisplay();
}

void AnnotationView::setSize(QSizeF size) {
  if (size == size_) return;
  size_ = size;
  setNeedsDisplay();
}

void AnnotationView::setCenterOffset(QPointF offset) {
  if (offset == centerOffset_) return;
  centerOffset_ = offset;
  if (map_) map_->update();
}

void AnnotationView::setDisplayPriority(double priority) {
  displayPriority_ = priority;
  if (map_) map_->update();
}

void AnnotationView::setZPriority(double priority) {
  zPriority_ = priority;
  if (map_) map_->update();
}

void AnnotationView::setHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  if (map_) map_->update();
}

void AnnotationView::setSelected(bool selected, bool) {
  if (selected == selected_) return;
  selected_ = selected;
  setNeedsDisplay();
}

void AnnotationView::setDragState(DragState state, bool) {
  if (state == dragState_) return;
  dragState_ = state;
  setNeedsDisplay();
}

void AnnotationView::setNeedsDisplay() {
  pixmapValid_ = false;
  if (map_) map_->update();
}

void AnnotationView::prepareForReuse() {
  selected_ = false;
  dragState_ = DragState::None;
  hidden_ = false;
  pixmapValid_ = false;
}

QRectF AnnotationView::frameAt(QPointF anchor) const {
  const QPointF center = anchor + centerOffset_;
  return {center.x() - size_.width() / 2, center.y() - size_.height() / 2, size_.width(), size_.height()};
}

bool AnnotationView::hitTest(QPointF local) const { return QRectF(QPointF(), size_).contains(local); }

void AnnotationView::paint(QPainter&) const {}

const QPixmap& AnnotationView::pixmap(qreal devicePixelRatio) const {
  if (pixmapValid_ && pixmap_.devicePixelRatio() == devicePixelRatio) return pixmap_;
  const QSize pixels(int(std::ceil(size_.width() * devicePixelRatio)), int(std::ceil(size_.height() * devicePixelRatio)));
  pixmap_ = QPixmap(pixels.expandedTo(QSize(1, 1)));
  pixmap_.setDevicePixelRatio(devicePixelRatio);
  pixmap_.fill(Qt::transparent);
  {
    QPainter painter(&pixmap_);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
  }
  pixmapValid_ = true;
  return pixmap_;
}

MapView* AnnotationView::mapView() const { return map_; }

}  // namespace mapcanvas
