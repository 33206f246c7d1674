/*
 * Drives a widget's vertical position and its opacity from one number, the progress: each
 * animation tick stores it and recomputes both. Entering and leaving flip the presented flag and
 * start a run towards 1 or 0. The rest rectangle also gives the widget its size, so it belongs
 * before the first entrance; a later change is applied at the current progress.
 */
#include "DSEdgeTransition.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

DSEdgeTransition::DSEdgeTransition(QWidget* target, Qt::Edge edge) : QObject(target), target_(target), edge_(edge) {
  fade_ = new QGraphicsOpacityEffect(target);
  fade_->setOpacity(0);
  target->setGraphicsEffect(fade_);
  target->hide();
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    progress_ = value.toReal();
    apply();
  });
  // Lands exactly on 0 or 1 whatever value the easing curve ended with, since hiding the widget
  // and switching the effect off depend on it.
  connect(&animation_, &QVariantAnimation::finished, this, [this] {
    progress_ = presented_ ? 1 : 0;
    apply();
  });
}

void DSEdgeTransition::setRestGeometry(const QRect& rest) {
  rest_ = rest;
  apply();
}

void DSEdgeTransition::enter(const DSAnimation& motion) {
  if (presented_) return;
  presented_ = true;
  target_->show();
  run(1, motion);
}

void DSEdgeTransition::leave(const DSAnimation& motion) {
  if (!presented_) return;
  presented_ = false;
  run(0, motion);
}

void DSEdgeTransition::run(qreal to, const DSAnimation& motion) {
  animation_.stop();
  animation_.setEasingCurve(motion.easing());
  animation_.setDuration(std::max(1, motion.durationMs()));
  animation_.setStartValue(progress_);
  animation_.setEndValue(to);
  animation_.start();
  apply();
}

void DSEdgeTransition::apply() {
  const QWidget* parent = target_->parentWidget();
  // Far enough to stand just past the edge: the widget's rest is measured from it.
  const int away = edge_ == Qt::BottomEdge ? (parent ? parent->height() : rest_.bottom()) - rest_.top()
                                           : -(rest_.bottom() + 1);
  // From the bottom edge, with a parent 600 high and a rest top of 540, away is 60: the top stands
  // at 600 for progress 0, at 570 for 0.5 and at 540 for 1.
  const QPoint at = rest_.topLeft() + QPoint(0, int(std::lround(away * (1 - progress_))));
  target_->setGeometry(QRect(at, rest_.size()));
  // A curve that overshoots may carry the position past its rest, but an opacity has to stay
  // within 0 to 1.
  fade_->setOpacity(std::clamp<qreal>(progress_, 0, 1));
  // At rest the widget draws itself, not through the effect.
  fade_->setEnabled(progress_ < 1);
  if (!presented_ && progress_ <= 0) target_->hide();
}
