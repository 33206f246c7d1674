#include "ReviewDeckCard.h"

#include "design/DSActivitySpinner.h"
#include "design/DSShadowCache.h"
#include "design/ReviewPalette.h"
#include "design/SymbolRegistry.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

QString ReviewDeckCard::cloudBadgeText(const ReviewPhotoStatus& status) {
  if (status.kind == ReviewPhotoStatus::Kind::cloudUnavailablePreviewOnly) {
    return QStringLiteral("仅本地低清预览 · 系统相册清晰图暂不可用");
  }
  if (status.kind != ReviewPhotoStatus::Kind::downloadingCloud) return {};
  if (status.progress <= 0.02) return QStringLiteral("正在加载清晰图…");
  return QStringLiteral("正在加载清晰图 %1%").arg(static_cast<int>(status.progress * 100));
}

QString ReviewDeckCard::unavailableText(const ReviewPhotoStatus& status, const std::optional<QString>& offlineVolume) {
  if (offlineVolume) return QStringLiteral("外接盘「%1」未连接").arg(*offlineVolume);
  return status.reason;
}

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

  painter.save();
  if (!face.photo.isNull()) {
    painter.drawPixmap(rect, face.photo, QRectF(face.photo.rect()));
  } else if (face.status.kind == ReviewPhotoStatus::Kind::unavailable) {
    const QColor ink = QColor::fromRgbF(0.55f, 0.55f, 0.57f, 0.88f);
    const QRectF symbol(rect.center().x() - 11, rect.center().y() - 26, 22, 22);
    SymbolRegistry::paint(painter, symbol,
                          face.offlineVolume   ? QStringLiteral("externaldrive.badge.xmark")
                          : face.isLibraryPhoto ? QStringLiteral("icloud.slash")
                                                : QStringLiteral("photo.badge.exclamationmark"),
                          ink);
    QFont font = painter.font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(rect.left() + 16, rect.center().y() + 4, rect.width() - 32, 40),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, unavailableText(face.status, face.offlineVolume));
  } else {
    DSActivitySpinner::paint(painter, QRectF(rect.center() - QPointF(9, 9), QSizeF(18, 18)),
                             QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.7f), face.spinnerLead);
  }
  painter.restore();

  if (const QString badge = cloudBadgeText(face.status); !badge.isEmpty() && !face.photo.isNull()) {
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    const qreal width = QFontMetricsF(font).horizontalAdvance(badge) + 24;
    const QRectF pill(rect.center().x() - width / 2, rect.bottom() - 14 - 26, width, 26);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 150));
    painter.drawRoundedRect(pill, 13, 13);
    painter.setPen(Qt::white);
    painter.drawText(pill, Qt::AlignCenter, badge);
  }

  const qreal line = face.isFront ? 1.1 : 0.7;
  const QColor border = face.isLightMode ? QColor::fromRgbF(0, 0, 0, face.isFront ? 0.10f : 0.06f)
                                         : QColor::fromRgbF(1, 1, 1, face.isFront ? 0.92f : 0.44f);
  painter.setPen(QPen(border, line));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(rect.adjusted(line / 2, line / 2, -line / 2, -line / 2), kCornerRadius - line / 2,
                          kCornerRadius - line / 2);

  if (face.isDelete) {
    const QRectF badge(rect.right() - 10 - 24, rect.top() + 10, 24, 24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ReviewTheme::danger());
    painter.drawEllipse(badge);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.55f), 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(badge.adjusted(0.4, 0.4, -0.4, -0.4));
    SymbolRegistry::paint(painter, badge.adjusted(7, 7, -7, -7), QStringLiteral("trash.fill"), Qt::white);
  }
  painter.restore();
}
