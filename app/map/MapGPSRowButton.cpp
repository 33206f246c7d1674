/*
 * Draws one clickable list row by hand from a Content record that is fixed at construction. Sizing
 * and painting share leading(), the two small fonts and the same paddings, so a change to one of
 * these measures must reach both. Painting goes from the outside in: background, symbol, then
 * whatever sits at the right edge, and the title, chip and subtitle get the width that is left.
 * Hover is the only state the class keeps itself; the pressed state and the clicks come from
 * QAbstractButton.
 */
#include "MapGPSRowButton.h"

#include "MapGPSPalette.h"
#include "design/ColorMix.h"
#include "design/SymbolRegistry.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
// Diameter of the disc behind the symbol. With the default paddingV of 6.5 it keeps a row with a
// disc at least 24 + 13 = 37 high, however small its fonts.
constexpr qreal kCircle = 24;
}

MapGPSRowButton::MapGPSRowButton(Content content, QWidget* parent) : QAbstractButton(parent), content_(std::move(content)) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setText(content_.title);
  setAccessibleName(content_.subtitle.isEmpty() ? content_.title : content_.title + QStringLiteral("，") + content_.subtitle);
}

// The disc, when there is one, sets the width of the leading column and the symbol is centred in
// it; otherwise the column is just as wide as the symbol.
qreal MapGPSRowButton::leading() const { return content_.symbolCircle ? kCircle : content_.symbolSide; }

QSize MapGPSRowButton::sizeHint() const {
  qreal text = DS::Font::lineHeight(content_.titleFont);
  // The 1.5 is the gap between title and subtitle; paintEvent() adds the same amount, so both must
  // change together.
  if (!content_.subtitle.isEmpty()) text += 1.5 + DS::Font::lineHeight(subtitleFont());
  const qreal h = 2 * content_.paddingV + std::max(leading(), text);
  return QSize(260, int(std::ceil(h)));
}

// Only the width may shrink, since the texts are elided; the height stays that of sizeHint().
QSize MapGPSRowButton::minimumSizeHint() const { return QSize(80, sizeHint().height()); }

void MapGPSRowButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void MapGPSRowButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void MapGPSRowButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF row(0, 0, width(), height());
  QColor fill = content_.rowFill.current();
  // Pressed wins over hovered: 22 % accent while the button is down, 12 % under a resting pointer.
  if (hovered_ || isDown()) fill = ColorMix::mix(fill, DS::Color::accent.current(), isDown() ? 0.22 : 0.12);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(row, 12, 12);

  const qreal cy = row.center().y();
  qreal x = content_.paddingH;
  if (content_.symbolCircle) {
    const QRectF circle(x, cy - kCircle / 2, kCircle, kCircle);
    p.setBrush(content_.symbolCircle->current());
    p.drawEllipse(circle);
  }
  const qreal s = content_.symbolSide;
  SymbolRegistry::paint(p, QRectF(x + leading() / 2 - s / 2, cy - s / 2, s, s), content_.symbol, content_.symbolInk.current());
  x += leading() + content_.spacing;

  // At the right: the badge or the trailing symbol.
  qreal right = row.width() - content_.paddingH;
  if (!content_.badge.isEmpty()) {
    // The 11 is the capsule's horizontal padding, 5.5 on either side of the text.
    const qreal w = QFontMetricsF(chipFont()).horizontalAdvance(content_.badge) + 11;
    const qreal h = DS::Font::lineHeight(chipFont()) + 3;
    const QRectF badge(right - w, cy - h / 2, w, h);
    p.setBrush(MapGPSPalette::primary(0.055f).current());
    p.drawRoundedRect(badge, h / 2, h / 2);
    p.setFont(chipFont());
    p.setPen(DS::System::secondaryLabel.current());
    p.drawText(badge, Qt::AlignCenter, content_.badge);
    // Moves the right limit of the texts to 4 before the badge, so the title and subtitle are
    // elided instead of running under it.
    right = badge.left() - 4;
  } else if (!content_.trailingSymbol.isEmpty()) {
    const qreal t = 9.5;
    SymbolRegistry::paint(p, QRectF(right - t, cy - t / 2, t, t), content_.trailingSymbol, DS::System::tertiaryLabel.current());
    right -= t + 4;
  }

  const qreal titleH = DS::Font::lineHeight(content_.titleFont);
  const qreal subH = content_.subtitle.isEmpty() ? 0 : 1.5 + DS::Font::lineHeight(subtitleFont());
  const qreal top = cy - (titleH + subH) / 2;
  qreal chipWidth = 0;
  // Capsule padding of 11 plus the gap of 5 before the chip; the drawn chip takes the 5 off again.
  if (!content_.chip.isEmpty()) chipWidth = QFontMetricsF(chipFont()).horizontalAdvance(content_.chip) + 11 + 5;
  const QString title = QFontMetricsF(content_.titleFont).elidedText(content_.title, Qt::ElideRight,
                                                                     std::max(20.0, right - x - chipWidth));
  p.setFont(content_.titleFont);
  p.setPen(DS::System::label.current());
  p.drawText(QPointF(x, DS::Font::baselineCentredOn(content_.titleFont, top + titleH / 2)), title);
  if (!content_.chip.isEmpty()) {
    // Measured on the elided title, so the chip follows the text that is really drawn.
    const qreal cx = x + QFontMetricsF(content_.titleFont).horizontalAdvance(title) + 5;
    const qreal h = DS::Font::lineHeight(chipFont()) + 3;
    const QRectF chip(cx, top + titleH / 2 - h / 2, chipWidth - 5, h);
    // The title has left a text pen in the painter, which would outline the capsule.
    p.setPen(Qt::NoPen);
    p.setBrush(content_.chipFill.current());
    p.drawRoundedRect(chip, h / 2, h / 2);
    p.setFont(chipFont());
    p.setPen(content_.chipInk.current());
    p.drawText(chip, Qt::AlignCenter, content_.chip);
  }
  if (!content_.subtitle.isEmpty()) {
    p.setFont(subtitleFont());
    p.setPen(DS::System::secondaryLabel.current());
    const QString sub = QFontMetricsF(subtitleFont()).elidedText(content_.subtitle, Qt::ElideRight, std::max(20.0, right - x));
    p.drawText(QPointF(x, DS::Font::baselineCentredOn(subtitleFont(), top + titleH + 1.5 + subH / 2)), sub);
  }
}
