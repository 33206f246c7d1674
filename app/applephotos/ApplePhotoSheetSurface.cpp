/*
 * Paints the rounded background that child widgets lie on.
 */
#include "ApplePhotoSheetSurface.h"

#include <QPainter>

ApplePhotoSheetSurface::ApplePhotoSheetSurface(const DynamicColor& fill, const DynamicColor& border, qreal radius,
                                               qreal borderWidth, QWidget* parent)
    : QWidget(parent), fill_(fill), border_(border), radius_(radius), borderWidth_(borderWidth) {}

void ApplePhotoSheetSurface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A pen straddles its path, so the inset of half its width keeps the stroke inside the widget:
  // 0.7 insets by 0.35.
  const qreal half = borderWidth_ / 2;
  const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
  p.setBrush(fill_.current());
  // Qt draws a zero-width pen as a hairline, hence NoPen.
  p.setPen(borderWidth_ > 0 ? QPen(border_.current(), borderWidth_) : QPen(Qt::NoPen));
  p.drawRoundedRect(r, radius_, radius_);
}
