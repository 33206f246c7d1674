/*
 * Turns the target's enter and leave events into a spring's goal of 1 or 0, from which the scale
 * is worked out. The spring's callback repaints the target, and the target's own painting has to
 * apply the transform.
 */
#include "DSHoverBreath.h"

#include "design/DSSpringValue.h"

#include <QEvent>
#include <QRectF>
#include <QWidget>

DSHoverBreath::DSHoverBreath(QWidget* target, qreal scale, qreal brightness)
    : QObject(target),
      target_(target),
      scale_(scale),
      brightness_(brightness),
      progress_(new DSSpringValue(DSAnimation::spring(0.22, 0.78), [target] { target->update(); }, this)) {
  target->installEventFilter(this);
}

// Halfway, at the default 1.028, this gives 1.014.
qreal DSHoverBreath::currentScale() const { return 1 + (scale_ - 1) * progress_->value(); }

QTransform DSHoverBreath::transform(const QRectF& rect) const {
  const qreal s = currentScale();
  const QPointF c = rect.center();
  return QTransform::fromTranslate(c.x(), c.y()).scale(s, s).translate(-c.x(), -c.y());
}

// Only watches: the event goes on to the base class, so the target still receives its enter and
// leave.
bool DSHoverBreath::eventFilter(QObject* watched, QEvent* event) {
  if (watched == target_ && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
    const bool hovering = event->type() == QEvent::Enter;
    if (hovering != hovering_) {
      hovering_ = hovering;
      progress_->setTarget(hovering ? 1 : 0);
    }
  }
  return QObject::eventFilter(watched, event);
}
