/*
 * Draws a capsule with centred text, either as a widget or, through paintAt, straight onto an
 * owner's painter. A new text updates the intrinsic width and schedules a repaint, but the
 * widget's own geometry stays with its owner.
 */
#include "BurstPillBadgeView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

BurstPillBadgeView::BurstPillBadgeView(const QFont& font, qreal hPad, qreal height, QWidget* parent)
    : QWidget(parent), font_(font), hPad_(hPad), intrinsic_(60, int(height)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  resize(intrinsic_);
}

void BurstPillBadgeView::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  // Rounded up so that the text fits: an advance of 31.2 with a padding of 6 gives 32 + 12 = 44.
  const qreal w = std::ceil(QFontMetricsF(font_).horizontalAdvance(text));
  intrinsic_.setWidth(int(w + 2 * hPad_));
  update();
}

void BurstPillBadgeView::setColors(const QColor& background, const QColor& textColor) {
  if (background == background_ && textColor == textColor_) return;
  background_ = background;
  textColor_ = textColor;
  update();
}

void BurstPillBadgeView::paintAt(QPainter& p, const QRectF& r) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath capsule;
  capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
  p.fillPath(capsule, background_);
  p.setFont(font_);
  p.setPen(textColor_);
  p.drawText(r, Qt::AlignCenter, text_);
  p.restore();
}

void BurstPillBadgeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintAt(p, QRectF(rect()));
}
