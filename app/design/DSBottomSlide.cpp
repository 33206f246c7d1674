/*
 * Drives a widget's position and opacity from one spring value between 0 and 1. enter() and
 * leave() set the entered flag and the spring's target, while place() turns the current value into
 * geometry, opacity and, after leaving, hiding. The spring's callback and the owner both go
 * through place(), so the resting rectangle is asked for anew each time.
 */
#include "DSBottomSlide.h"

#include "design/Appearance.h"
#include "design/DSSpringValue.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <algorithm>
#include <cmath>

DSBottomSlide::DSBottomSlide(QWidget& widget, std::function<QRect()> resting, const DSAnimation& motion, Qt::Edge edge)
    : QObject(&widget),
      widget_(&widget),
      resting_(std::move(resting)),
      presence_(new DSSpringValue(motion, [this] { place(); }, this, 0)),
      fade_(new QGraphicsOpacityEffect(&widget)),
      edge_(edge) {
  fade_->setOpacity(0);
  widget.setGraphicsEffect(fade_);
}

qreal DSBottomSlide::presence() const { return presence_->value(); }

void DSBottomSlide::enter(bool again) {
  if (!widget_) return;
  QWidget* host = widget_->parentWidget();
  const bool moving = host && host->isVisible() && !Appearance::shared().reduceMotion();
  // Must be set before place() runs: an entrance begins at presence 0, where a widget not marked
  // as entered is hidden.
  entered_ = true;
  if (again && moving) presence_->setTarget(0, false);
  widget_->show();
  widget_->raise();
  presence_->setTarget(1, moving);
  place();
}

void DSBottomSlide::leave() {
  if (!widget_) return;
  entered_ = false;
  const bool moving = widget_->isVisible() && !Appearance::shared().reduceMotion();
  presence_->setTarget(0, moving);
  place();
}

void DSBottomSlide::place() {
  if (!widget_) return;
  // A spring can overshoot; clamping keeps the widget from passing its resting place and the
  // opacity within range.
  const qreal presence = std::clamp(presence_->value(), 0.0, 1.0);
  if (!entered_ && presence <= 0.001) {
    widget_->hide();
    return;
  }
  const QRect rest = resting_();
  const int hostHeight = widget_->parentWidget() ? widget_->parentWidget()->height() : rest.bottom();
  // Just past its edge at 0, resting at 1.
  const int away = edge_ == Qt::TopEdge ? -(rest.bottom() + 1) : std::max(0, hostHeight - rest.top());
  // With a host 600 high and a rest top of 500, away is 100, so presence 0.25 gives a top of 575.
  const int top = rest.top() + int(std::lround((1 - presence) * away));
  widget_->setGeometry(rest.left(), top, rest.width(), rest.height());
  fade_->setOpacity(presence);
}
