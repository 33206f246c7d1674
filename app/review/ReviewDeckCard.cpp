#include "ReviewDeckCard.h"

#include "design/DSShadowCache.h"
#include "design/ReviewPalette.h"
#include "design/SymbolRegistry.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

QPixmap ReviewDeckCard::filled(const ReviewDecodedFrame& frame, QSize pixels, qreal devicePixelRatio) {
  if (frame.image.isNull() || pixels.isEmpty()) return {};
  const QImage scaled = frame.image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  const QPointF offset((scaled.width() - pixels.width()) / 2.0, (scaled.height() - pixels.height()) / 2.0);
  // Cropped and rounded once here, so a card's face is drawn without a clip path.
  QImage rounded(pixels, QImage::Format_ARGB32_Premultiplied);
  rounded.fill(Qt::transparent);
  QPainter painter(&rounded);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal radius = kCornerRadius * devicePixelRatio;
  QPainterPath shape;
  shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), radius, radius);
  painter.setClipPath(shape);
  painter.drawImage(-offset, scaled);
  painter.end();
  return QPixmap::fromImage(std::move(rounded));
}

void ReviewDeckCard::paint(QPainter& painter, const Face& face) {
  const ReviewPalette palette(face.isLightMode);
  const QRectF rect = cardRect(face.size);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);

  const qreal shadowOpacity = face.isLightMode ? (face.isFront ? 0.16 : 0.08) : (face.isFront ? 0.46 : 0.24);
  DSShadowCache::paint(painter, rect, kCornerRadius, face.isFront ? 24 : 14, QPointF(0, face.isFront ? 13 : 8),
                       QColor::fromRgbF(0, 0, 0, static_cast<float>(shadowOpacity)));
  QPainterPath shape;
  shape.addRoundedRect(rect, kCornerRadius, kCornerRadius);
  painter.fillPath(shape, palette.cardPlaceholder());

  if (!face.photo.isNull()) {
    painter.drawPixmap(rect, face.photo, QRectF(face.photo.rect()));
    ReviewPhotoPane::paintBadge(painter, rect, face.state.status, face.spinnerLead);
  } else {
    ReviewPhotoPane::paintWithoutFrame(painter, rect, face.state, true, face.spinnerLead);
  }

  const qreal line = face.isFront ? 1.1 : 0.7;
  const QColor border = face.isLightMode ? QColor::fromRgbF(0, 0, 0, face.isFront ? 0.10f : 0.06f)
                                         : QColor::fromRgbF(1, 1, 1, face.isFront ? 0.92f : 0.44f);
  painter.setPen(QPen(border, line));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(rect.adjusted(line / 2, line / 2, -line / 2, -line / 2), kCornerRadius - line / 2,
                          kCornerRadius - line / 2);

  painter.restore();
}

void ReviewDeckCard::paintDeleteBadge(QPainter& painter, QSizeF size, qreal shown) {
  if (shown <= 0.001) return;
  const QRectF rect = cardRect(size);
  const QRectF badge(rect.right() - 10 - 24, rect.top() + 10, 24, 24);
  const qreal scale = 0.7 + 0.3 * std::clamp(shown, 0.0, 1.2);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(painter.opacity() * std::clamp(shown, 0.0, 1.0));
  painter.translate(badge.center());
  painter.scale(scale, scale);
  painter.translate(-badge.center());
  painter.setPen(Qt::NoPen);
  painter.setBrush(ReviewTheme::danger());
  painter.drawEllipse(badge);
  painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.55f), 0.8));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(badge.adjusted(0.4, 0.4, -0.4, -0.4));
  SymbolRegistry::paint(painter, badge.adjusted(7.5, 7.5, -7.5, -7.5), QStringLiteral("trash.fill"), Qt::white);
  painter.restore();
}
