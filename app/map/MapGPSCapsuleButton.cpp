/*
 * Draws the button by hand from its Look, with a symbol or spinner and a title centred as one
 * group. Two springs drive the transitions: fillBlend_ runs from the old fill to the new one after
 * setLook, and lit_ runs between full and dimmed opacity when the enabled state changes. Both only
 * request repaints, and paintEvent reads their current values. Without a motion set, changes show
 * at once.
 */
#include "MapGPSCapsuleButton.h"

#include "design/ColorMix.h"
#include "design/DSActivitySpinner.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal kGap = 4;
}

// Both springs start at 1, their resting state: the fill is the look's own and nothing is fading.
MapGPSCapsuleButton::MapGPSCapsuleButton(QString symbol, const QString& title, Look look, QWidget* parent)
    : QAbstractButton(parent),
      symbol_(std::move(symbol)),
      look_(std::move(look)),
      fillBlend_(new DSSpringValue(DSAnimation::spring(0.32, 0.65), [this] { update(); }, this, 1)),
      lit_(new DSSpringValue(DSAnimation::spring(0.32, 0.65), [this] { update(); }, this, 1)) {
  setText(title);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(look_.stretches ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  DSActivitySpinner::configure(spin_);
  connect(&spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void MapGPSCapsuleButton::setLook(const Look& look) {
  // Read before look_ is overwritten, as the blend needs the colour being left.
  const QColor before = look_.fill.current();
  look_ = look;
  if (fillMotion_ && before != look_.fill.current()) {
    // The old fill gives way to the new one with the spring.
    fillFrom_ = before;
    fillBlend_->setMotion(*fillMotion_);
    // Jumps back to 0 without animating, then springs to 1, so every colour change plays the full
    // blend.
    fillBlend_->setTarget(0, false);
    fillBlend_->setTarget(1);
  }
  setSizePolicy(look_.stretches ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  updateGeometry();
  update();
}

void MapGPSCapsuleButton::setSymbol(const QString& symbol) {
  if (symbol_ == symbol) return;
  symbol_ = symbol;
  updateGeometry();
  update();
}

void MapGPSCapsuleButton::setSpinning(bool on) {
  if (spinning_ == on) return;
  spinning_ = on;
  if (on) {
    spin_.start();
  } else {
    spin_.stop();
  }
  update();
}

// Repaint only: the scale does not enter labelWidth, so the layout and the title stay put.
void MapGPSCapsuleButton::setSymbolScale(qreal scale) {
  symbolScale_ = scale;
  update();
}

void MapGPSCapsuleButton::setHelp(const QString& help) {
  setToolTip(help);
  setAccessibleDescription(help);
}

// The spinner takes the symbol's place and width. With a side of 9.5 and a title 30 wide this is
// 9.5 + 4 + 30 = 43.5; sizeHint adds 7 of padding on each side and rounds 57.5 up to 58.
qreal MapGPSCapsuleButton::labelWidth() const {
  const qreal symbol = symbol_.isEmpty() && !spinning_ ? 0 : look_.symbolSide + kGap;
  return symbol + QFontMetricsF(look_.font).horizontalAdvance(text());
}

QSize MapGPSCapsuleButton::sizeHint() const {
  return QSize(int(std::ceil(labelWidth() + 2 * look_.horizontalPadding)), int(std::ceil(look_.height)));
}

QSize MapGPSCapsuleButton::minimumSizeHint() const {
  return look_.stretches ? QSize(int(2 * look_.horizontalPadding), int(std::ceil(look_.height))) : sizeHint();
}

void MapGPSCapsuleButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    const qreal to = isEnabled() ? 1 : look_.disabledOpacity;
    if (enabledMotion_) {
      // A resting spring is first placed at the opacity of the state just left, so the fade starts
      // there. One still moving goes on from its present value, which avoids a jump on quick
      // toggles.
      if (!lit_->isAnimating()) lit_->setTarget(isEnabled() ? look_.disabledOpacity : 1, false);
      lit_->setMotion(*enabledMotion_);
      lit_->setTarget(to);
    } else {
      lit_->setTarget(to, false);
    }
    update();
  }
  QAbstractButton::changeEvent(event);
}

qreal MapGPSCapsuleButton::drawnOpacity() const {
  // At rest from the state itself, so a button made under a disabled parent is dimmed too.
  return std::clamp(lit_->isAnimating() ? lit_->value() : isEnabled() ? 1 : look_.disabledOpacity, 0.0, 1.0);
}

void MapGPSCapsuleButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(drawnOpacity());
  // The shape keeps the look's height and is centred when the widget is taller.
  const QRectF shape(0, (height() - look_.height) / 2, width(), look_.height);
  const qreal radius = look_.cornerRadius < 0 ? shape.height() / 2 : look_.cornerRadius;
  QColor fill = look_.fill.current();
  // At 1 or in an overshoot above it, the new fill is used unmixed.
  if (fillBlend_->value() < 1 && fillFrom_.isValid()) fill = ColorMix::mix(fillFrom_, fill, fillBlend_->value());
  if (isDown()) fill = ColorMix::mix(fill, look_.ink.current(), 0.12);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(shape, radius, radius);
  if (look_.stroke) DSSurface::strokeInside(p, shape, radius, look_.stroke->current(), look_.strokeWidth);

  const QColor ink = look_.ink.current();
  const qreal width = labelWidth();
  qreal x = shape.center().x() - width / 2;
  const qreal cy = shape.center().y();
  const qreal side = look_.symbolSide;
  if (spinning_) {
    DSActivitySpinner::paint(p, QRectF(x, cy - side / 2, side, side), ink, spin_.currentValue().toInt());
    x += side + kGap;
  } else if (!symbol_.isEmpty()) {
    // The symbol grows about its centre: side 10 at scale 1.2 is drawn 12 wide, one unit over on
    // each side, while x still advances by 10 + 4.
    const qreal s = side * symbolScale_;
    SymbolRegistry::paint(p, QRectF(x + side / 2 - s / 2, cy - s / 2, s, s), symbol_, ink);
    x += side + kGap;
  }
  p.setFont(look_.font);
  p.setPen(ink);
  p.drawText(QPointF(x, DS::Font::baselineCentredOn(look_.font, cy)), text());
}
