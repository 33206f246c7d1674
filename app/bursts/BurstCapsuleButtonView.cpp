/*
 * Draws a capsule with an optional symbol and a title, and runs a callback when clicked. Setters
 * change the stored look and request a repaint, while title and symbol changes also recompute the
 * width. Mouse handlers show the pressed state through the opacity that painting applies, and
 * accessibility presses reach the same callback.
 */
#include "BurstCapsuleButtonView.h"

#include "design/DS.h"
#include "design/SymbolRegistry.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace {

QFont titleFont() { return DS::Font::system(11, QFont::DemiBold); }

}  // namespace

BurstCapsuleButtonView::BurstCapsuleButtonView(const QString& symbolName, qreal height, QWidget* parent)
    : QWidget(parent), symbol_(symbolName), pillHeight_(height) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  DSAccessibleItems::install();
  resize(int(intrinsicWidth_), int(height));
}

std::optional<DSAccessibleItem> BurstCapsuleButtonView::accessibleSelf() const {
  DSAccessibleItem self;
  self.key = objectName();
  self.name = title_.isEmpty() ? toolTip() : title_;
  self.description = toolTip();
  self.rect = rect();
  self.enabled = enabled_;
  // The press action can outlive the widget, so it holds a QPointer and tests the enabled state
  // when it runs, not when the item was built.
  self.press = [button = QPointer<BurstCapsuleButtonView>(const_cast<BurstCapsuleButtonView*>(this))] {
    if (button && button->enabled_ && button->onClick) button->onClick();
  };
  return self;
}

void BurstCapsuleButtonView::recomputeLayout() {
  // Matches the offsets in paintEvent: text starts at 27 after a symbol or at 10 without one, plus
  // 10 behind it. A 40 wide title needs 77 or 60. The widget itself isn't resized here.
  const qreal w = std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(title_));
  intrinsicWidth_ = symbol_.isEmpty() ? w + 20 : w + 37;
  update();
}

void BurstCapsuleButtonView::setTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  recomputeLayout();
}

void BurstCapsuleButtonView::setSymbol(const QString& symbolName) {
  if (symbolName == symbol_) return;
  symbol_ = symbolName;
  recomputeLayout();
}

void BurstCapsuleButtonView::setColors(const QColor& background, const QColor& border, const QColor& tint) {
  background_ = background;
  border_ = border;
  tint_ = tint;
  update();
}

// Also overwrites the pressed opacity if the state changes during a press.
void BurstCapsuleButtonView::setButtonEnabled(bool enabled) {
  enabled_ = enabled;
  alpha_ = enabled ? 1.0 : 0.45;
  update();
}

void BurstCapsuleButtonView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !enabled_) return;
  alpha_ = 0.65;
  update();
}

void BurstCapsuleButtonView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !enabled_) return;
  alpha_ = 1.0;
  update();
  // The callback comes last, after the opacity is reset, so no member is touched once it has run.
  // A release outside the bounds restores the look without clicking.
  if (rect().contains(event->position().toPoint()) && onClick) onClick();
}

void BurstCapsuleButtonView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(alpha_);
  // Insetting by half of the 0.75 pen keeps the border's outer edge inside the widget.
  const QRectF r = QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375);
  QPainterPath capsule;
  capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
  p.fillPath(capsule, background_);
  p.setPen(QPen(border_, 0.75));
  p.drawPath(capsule);
  qreal x = 10;
  if (!symbol_.isEmpty()) {
    SymbolRegistry::paint(p, QRectF(10, std::floor((height() - 12) / 2.0), 12, 12), symbol_, tint_);
    x = 27;
  }
  p.setFont(titleFont());
  p.setPen(tint_);
  p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
}
