/*
 * Paints a conical gradient clipped to a circle with a white highlight over it, and derives the
 * wheel's angle from a clock's seconds instead of counting frames. Size, colour and activity
 * change through configure(), which the constructor uses too, so the clock is enabled exactly when
 * the orb is active.
 */
#include "DSFluidOrbView.h"

#include "design/Appearance.h"
#include "design/DSMotionClock.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

DSFluidOrbView::DSFluidOrbView(qreal size, bool active, DynamicColor accent, QWidget* parent)
    : QWidget(parent), accent_(accent), motion_(new DSMotionClock(this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  motion_->setEnabled(false);
  configure(size, active, accent);
}

void DSFluidOrbView::configure(qreal size, bool active, DynamicColor accent) {
  // Compared with the last size taken, so small steps add up: from 22, a 22.4 is ignored and a
  // 22.6 after it is taken.
  if (std::abs(size_ - size) > 0.5) {  // smaller changes are not worth a new layout
    size_ = size;
    updateGeometry();
  }
  accent_ = accent;
  active_ = active;
  motion_->setEnabled(active);
  update();
}

qreal DSFluidOrbView::spinDegrees() const {
  if (!active_) return 0;
  // fmod() keeps the fraction of a turn: 6.3 s at 4.2 s a turn is 1.5 turns, which gives 180
  // degrees.
  return std::fmod(motion_->seconds() / kTurnSeconds, 1.0) * 360.0;
}

QSize DSFluidOrbView::sizeHint() const {
  const int side = int(std::ceil(size_));
  return {side, side};
}

void DSFluidOrbView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal side = std::min(width(), height());
  // The largest centred square, so the orb stays round in a widget that is not.
  const QRectF disc((width() - side) / 2, (height() - side) / 2, side, side);
  QPainterPath clip;
  clip.addEllipse(disc);
  p.setClipPath(clip);

  // The wheel: accent, warm gold, violet, blue and the accent again to close the circle.
  const QColor accent = accent_.resolve(Appearance::shared().isDark());
  QConicalGradient wheel(disc.center(), spinDegrees());
  wheel.setColorAt(0.0, accent);
  wheel.setColorAt(0.25, QColor::fromRgbF(1.0, 0.78, 0.46));
  wheel.setColorAt(0.5, QColor::fromRgbF(0.68, 0.36, 0.88));
  wheel.setColorAt(0.75, QColor::fromRgbF(0.34, 0.58, 0.96));
  wheel.setColorAt(1.0, accent);
  p.fillRect(disc, wheel);

  // The highlight, upper left, fading out towards the far edge.
  const QPointF centre(disc.left() + 0.32 * side, disc.top() + 0.28 * side);
  QRadialGradient spec(centre, 1.0);
  spec.setColorAt(0.0, QColor::fromRgbF(1, 1, 1, 0.75));
  spec.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.1));
  spec.setColorAt(1.0, Qt::transparent);
  // Scaling about the highlight's centre stretches the gradient of radius 1 into an ellipse: for a
  // side of 22 it reaches about 13.9 pixels across and 14.7 down.
  p.translate(centre);
  p.scale(0.63 * side, 0.67 * side);
  p.translate(-centre);
  // Two units each way are at least 1.26 sides, enough to cover the disc from an off-centre point;
  // the clip, set before the scaling, still holds the fill to the circle.
  p.fillRect(QRectF(centre - QPointF(2, 2), QSizeF(4, 4)), spec);
}
