/*
 * Measures and paints a borderless button in one ink colour, with an optional glyph before the
 * title. The glyph is a spinner while spin_ runs and the symbol otherwise; sizeHint() and
 * paintEvent() apply the same test and gaps, so the title lands where it was measured. The running
 * animation repaints the button through valueChanged.
 */
#include "HistoryPlainButton.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSFocusRing.h"
#include "design/SymbolRegistry.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr qreal kGap = 5;
constexpr qreal kPadX = 3;
}  // namespace

HistoryPlainButton::HistoryPlainButton(const QString& title, const QString& symbol, const DynamicColor& tone,
                                       const QFont& font, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), tone_(tone), symbolSide_(std::ceil(DS::Font::em(font))) {
  setText(title);
  setFont(font);
  setFocusPolicy(Qt::TabFocus);
  DSFocusRing::setShape(this, 5);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  DSActivitySpinner::configure(spin_);
  connect(&spin_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void HistoryPlainButton::setSymbol(const QString& symbol) {
  if (symbol_ == symbol) return;
  symbol_ = symbol;
  updateGeometry();
  update();
}

void HistoryPlainButton::setTone(const DynamicColor& tone) {
  // The tone does not affect the size, so a repaint is enough.
  tone_ = tone;
  update();
}

void HistoryPlainButton::setBusy(bool busy) {
  if (!DSActivitySpinner::setTurning(spin_, busy)) return;
  // Busy can change the width: a button with a title but no symbol gains room for the spinner and
  // its gap.
  updateGeometry();
  update();
}

void HistoryPlainButton::setSymbolSide(qreal side) {
  symbolSide_ = side;
  updateGeometry();
  update();
}

QSize HistoryPlainButton::sizeHint() const {
  const QFontMetricsF metrics(font());
  const bool glyph = isBusy() || !symbol_.isEmpty();
  qreal w = 2 * kPadX;
  if (glyph) w += symbolSide_;
  // The gap counts only between a glyph and a title. With a side of 12 and a title 40 wide the sum
  // is 6 + 12 + 5 + 40 = 63, or 46 without the glyph.
  if (!text().isEmpty()) w += (glyph ? kGap : 0) + metrics.horizontalAdvance(text());
  const qreal h = std::max(symbolSide_, DS::Font::lineHeight(font())) + 4;
  return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

void HistoryPlainButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor ink = tone_.current();
  // One state applies at a time: disabled goes before pressed, and pressed before hovered, so the
  // factors do not multiply. Each scales the tone's own alpha.
  if (!isEnabled()) {
    ink.setAlphaF(ink.alphaF() * 0.4);
  } else if (isDown()) {
    ink.setAlphaF(ink.alphaF() * 0.6);
  } else if (hovered_) {
    ink.setAlphaF(ink.alphaF() * 0.8);
  }
  qreal x = kPadX;
  const qreal mid = height() / 2.0;
  const QRectF glyph(x, mid - symbolSide_ / 2, symbolSide_, symbolSide_);
  if (isBusy()) {
    DSActivitySpinner::paint(p, glyph, ink, spin_.currentValue().toInt());
    // Moves the title past the glyph; with no glyph it starts at the left padding.
    x += symbolSide_ + kGap;
  } else if (!symbol_.isEmpty()) {
    SymbolRegistry::paint(p, glyph, symbol_, ink);
    x += symbolSide_ + kGap;
  }
  if (!text().isEmpty()) {
    p.setFont(font());
    p.setPen(ink);
    p.drawText(QPointF(x, DS::Font::baselineCentredOn(font(), mid)), text());
  }
}

void HistoryPlainButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  // Kept for paintEvent(), which dims the ink while the pointer is over the button.
  hovered_ = true;
  update();
}

void HistoryPlainButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hovered_ = false;
  update();
}
