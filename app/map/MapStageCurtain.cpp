#include "MapStageCurtain.h"

#include "design/DS.h"
#include "design/DSActivitySpinner.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

MapStageCurtain::MapStageCurtain(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("map.curtain"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  hide();
  fade_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { apply(v.toDouble()); });
  DSActivitySpinner::configure(spin_);
  connect(&spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void MapStageCurtain::setOpacity(double opacity) {
  fade_.stop();
  apply(opacity);
}

void MapStageCurtain::fadeTo(double opacity, int ms) {
  fade_.stop();
  if (ms <= 0 || opacity == opacity_) {
    apply(opacity);
    return;
  }
  fade_.setStartValue(opacity_);
  fade_.setEndValue(opacity);
  fade_.setDuration(ms);
  fade_.start();
}

void MapStageCurtain::apply(double opacity) {
  opacity_ = std::clamp(opacity, 0.0, 1.0);
  const bool shown = opacity_ > 0;
  if (shown && isHidden()) {
    show();
    raise();
  }
  if (!shown && !isHidden()) hide();
  // The spinner turns only while someone can see it.
  if (shown && spin_.state() != QAbstractAnimation::Running) spin_.start();
  if (!shown) spin_.stop();
  update();
}

void MapStageCurtain::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity_);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 20, 20);
  p.fillPath(shape, QColor(0, 0, 0, int(0.9 * 255)));
  const QFont font = DS::Font::system(10.5, QFont::Medium);
  const QFontMetricsF metrics(font);
  const QString text = QStringLiteral("地图正在显影");
  const double spinner = 16, gap = 9, block = spinner + gap + metrics.height();
  const QPointF centre = rect().center();
  const double top = centre.y() - block / 2;
  DSActivitySpinner::paint(p, QRectF(centre.x() - spinner / 2, top, spinner, spinner), QColor(255, 255, 255, int(0.7 * 255)),
                           spin_.currentValue().toInt());
  p.setFont(font);
  p.setPen(QColor(255, 255, 255, int(0.6 * 255)));
  p.drawText(QRectF(0, top + spinner + gap, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignVCenter, text);
}
