/*
 * Draws a ring of spokes that fade behind a leading one, and turns it with a looping integer
 * animation whose current value is the leading spoke. Each new value schedules a repaint, which
 * reads the value and the ink of that moment. The animation runs from show to hide, so a hidden
 * spinner does no work. The static functions give the same drawing and timing to views that paint
 * a spinner themselves.
 */
#include "DSActivitySpinner.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

DSActivitySpinner::DSActivitySpinner(qreal side, QColor ink, QWidget* parent)
    : QWidget(parent), side_(side), ink_(std::move(ink)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  configure(spin_);
  connect(&spin_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

DSActivitySpinner::DSActivitySpinner(qreal side, const DynamicColor& ink, QWidget* parent)
    : DSActivitySpinner(side, ink.current(), parent) {
  dynamicInk_ = ink;
}

void DSActivitySpinner::setInk(const DynamicColor& ink) {
  dynamicInk_ = ink;
  update();
}

void DSActivitySpinner::configure(QVariantAnimation& animation) {
  // Integer ends make the value step from spoke to spoke, about 83 ms each. The end value 12 draws
  // the same picture as 0, so the loop has no seam.
  animation.setStartValue(0);
  animation.setEndValue(kSpokes);
  animation.setDuration(1000);
  animation.setLoopCount(-1);
}

bool DSActivitySpinner::setTurning(QVariantAnimation& animation, bool turning) {
  if (turning == (animation.state() == QAbstractAnimation::Running)) return false;
  if (turning) {
    animation.start();
  } else {
    animation.stop();
  }
  return true;
}

void DSActivitySpinner::paint(QPainter& p, const QRectF& rect, const QColor& ink, int lead) {
  const qreal side = std::min(rect.width(), rect.height());
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(rect.center());
  for (int i = 0; i < kSpokes; ++i) {
    // Counts how many steps a spoke lies behind the leader; the added kSpokes keeps it from going
    // negative. With lead 2 and i 5, -3 becomes 9, and the alpha factor is 0.37.
    const int age = ((lead - i) % kSpokes + kSpokes) % kSpokes;
    QColor c = ink;
    c.setAlphaF(c.alphaF() * (1.0 - age * 0.07));
    p.setPen(QPen(c, std::max(1.6, side * 0.1), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.44));
    p.rotate(360.0 / kSpokes);
  }
  p.restore();
}

void DSActivitySpinner::setInk(const QColor& ink) {
  if (ink_ == ink) return;
  ink_ = ink;
  update();
}

QSize DSActivitySpinner::sizeHint() const {
  const int side = int(std::ceil(side_));
  return {side, side};
}

void DSActivitySpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, rect(), ink(), lead());
}

void DSActivitySpinner::showEvent(QShowEvent* event) {
  spin_.start();
  QWidget::showEvent(event);
}

void DSActivitySpinner::hideEvent(QHideEvent* event) {
  spin_.stop();
  QWidget::hideEvent(event);
}
