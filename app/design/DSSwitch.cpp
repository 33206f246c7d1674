#include "design/DSSwitch.h"

#include "design/Appearance.h"
#include "design/DS.h"

#include <QFontMetricsF>

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal kGap = 8;
constexpr int kSlideMs = 140;
}  // namespace

DSSwitch::DSSwitch(const QString& text, QWidget* parent) : QAbstractButton(parent), slide_(new QVariantAnimation(this)) {
  setText(text);
  setCheckable(true);
  setFocusPolicy(Qt::TabFocus);  // reached with Tab, never taken by a click
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  slide_->setDuration(kSlideMs);
  slide_->setEasingCurve(QEasingCurve::OutCubic);
  connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    knob_ = value.toReal();
    update();
  });
  connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

QSize DSSwitch::sizeHint() const {
  const QFontMetricsF metrics(font());
  const qreal label = text().isEmpty() ? 0 : metrics.horizontalAdvance(text()) + kGap;
  return QSize(int(std::ceil(label + kTrackWidth + 2)), int(std::ceil(std::max(metrics.height(), kTrackHeight + 2))));
}

QRectF DSSwitch::trackRect() const {
  return QRectF(width() - 1 - kTrackWidth, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
}

void DSSwitch::checkStateSet() {
  // Set from outside (the store's value): the knob goes there at once.
  slide_->stop();
  knob_ = isChecked() ? 1 : 0;
  update();
}

void DSSwitch::nextCheckState() {
  QAbstractButton::nextCheckState();
  slideTo(isChecked());
}

void DSSwitch::slideTo(bool on) {
  slide_->stop();
  slide_->setStartValue(knob_);
  slide_->setEndValue(on ? 1.0 : 0.0);
  slide_->start();
}

void DSSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = Appearance::shared().isDark();
  QColor label = DS::System::label.resolve(dark);
  if (!isEnabled()) label.setAlphaF(label.alphaF() * 0.45);
  const QRectF track = trackRect();
  if (!text().isEmpty()) {
    p.setFont(font());
    p.setPen(label);
    p.drawText(QRectF(0, 0, track.left() - kGap, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  }
  // Off: a faint track; on: the accent, mixed in as the knob travels.
  QColor off = DS::System::label.resolve(dark);
  off.setAlphaF(0.14);
  const QColor on = DS::Color::accent.resolve(dark);
  auto mix = [&](qreal a, qreal b) { return a + (b - a) * knob_; };
  QColor fill = QColor::fromRgbF(mix(off.redF(), on.redF()), mix(off.greenF(), on.greenF()),
                                 mix(off.blueF(), on.blueF()), mix(off.alphaF(), on.alphaF()));
  if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.5);
  QPainterPath capsule;
  capsule.addRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
  p.fillPath(capsule, fill);
  const qreal d = kTrackHeight - 3;
  const QRectF knob(track.left() + 1.5 + (track.width() - d - 3) * knob_, track.top() + 1.5, d, d);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 40));
  p.drawEllipse(knob.translated(0, 0.6));
  p.setBrush(Qt::white);
  p.drawEllipse(knob);
}
