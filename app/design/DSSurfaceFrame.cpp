#include "DSSurfaceFrame.h"

#include "design/DSLayoutStyle.h"

#include <QChildEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

DSSurfaceFrame::DSSurfaceFrame(const DSSurface& surface, QWidget* parent) : QFrame(parent), surface_(surface) {
  setFrameStyle(QFrame::NoFrame);
  setAttribute(Qt::WA_TranslucentBackground);
  updateRoom();
}

void DSSurfaceFrame::setSurface(const DSSurface& surface) {
  surface_ = surface;
  updateRoom();
  update();
  clipChildren();
}

void DSSurfaceFrame::setPadding(const QMargins& padding) {
  padding_ = padding;
  updateRoom();
}

void DSSurfaceFrame::updateRoom() {
  const QMarginsF m = surface_.shadowMargins();
  const QMargins room(int(std::ceil(m.left())), int(std::ceil(m.top())), int(std::ceil(m.right())), int(std::ceil(m.bottom())));
  DSLayoutStyle::giveRoom(this, room);
  setContentsMargins(room + padding_);
}

QRectF DSSurfaceFrame::surfaceRect() const { return QRectF(rect().marginsRemoved(DSLayoutStyle::room(this))); }

void DSSurfaceFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  surface_.paint(p, surfaceRect());
}

void DSSurfaceFrame::setClipsContent(bool clips) {
  if (clips_ == clips) return;
  clips_ = clips;
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (clips_) {
      child->installEventFilter(this);
    } else {
      child->removeEventFilter(this);
    }
    clipChild(child);
  }
}

void DSSurfaceFrame::clipChild(QWidget* child) const {
  if (!clips_) {
    child->clearMask();
    return;
  }
  const QPainterPath shape = surface_.path(surfaceRect()).translated(-QPointF(child->pos()));
  const QRegion inside(shape.toFillPolygon().toPolygon());
  // A child wholly inside the corners keeps no mask (a mask costs every repaint a clip).
  if (QRegion(QRect(QPoint(0, 0), child->size())).subtracted(inside).isEmpty()) {
    child->clearMask();
  } else {
    child->setMask(inside);
  }
}

void DSSurfaceFrame::clipChildren() {
  if (!clips_) return;
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) clipChild(child);
}

bool DSSurfaceFrame::event(QEvent* event) {
  if (clips_) {
    if (event->type() == QEvent::ChildAdded) {
      if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
        child->installEventFilter(this);
        clipChild(child);
      }
    } else if (event->type() == QEvent::ChildRemoved) {
      if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
        child->removeEventFilter(this);
        child->clearMask();
      }
    } else if (event->type() == QEvent::Resize) {
      clipChildren();
    }
  }
  return QFrame::event(event);
}

bool DSSurfaceFrame::eventFilter(QObject* watched, QEvent* event) {
  if (clips_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched->parent() == this) {
    if (auto* child = qobject_cast<QWidget*>(watched)) clipChild(child);
  }
  return QFrame::eventFilter(watched, event);
}
