#include "DuplicatesSpinner.h"

#include "design/Appearance.h"

#include <QPainter>

DuplicatesSpinner::DuplicatesSpinner(DynamicColor color, int side, QWidget* parent)
    : QWidget(parent), color_(color), side_(side) {
  setFixedSize(side, side);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  turn_.setStartValue(0.0);
  turn_.setEndValue(360.0);
  turn_.setDuration(900);
  turn_.setLoopCount(-1);
  connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void DuplicatesSpinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  turn_.start();
}

void DuplicatesSpinner::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  turn_.stop();
}

void DuplicatesSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal pen = std::max(1.5, side_ / 9.0);
  QColor color = color_.resolve(Appearance::shared().isDark());
  p.setPen(QPen(color, pen, Qt::SolidLine, Qt::RoundCap));
  const QRectF r = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
  const int start = int(-turn_.currentValue().toDouble() * 16);
  p.drawArc(r, start, 270 * 16);
}
