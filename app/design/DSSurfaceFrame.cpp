#include "DSSurfaceFrame.h"

#include "design/DSLayoutStyle.h"

#include <QPainter>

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
