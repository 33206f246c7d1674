#include "ApplePhotoGroupCard.h"

#include "core/UiLocale.h"
#include "design/DS.h"
#include "design/SymbolRegistry.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

ApplePhotoGroupCard::ApplePhotoGroupCard(ApplePhotoGroup group, qint64 importCount, ThumbnailUrl thumbnailUrl, QWidget* parent)
    : QWidget(parent), group_(std::move(group)), importCount_(importCount) {
  setObjectName(QStringLiteral("applePhotos.groupCard"));
  setFixedSize(kWidth, kHeight);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  ThumbnailLoader& loader = ThumbnailLoader::shared();
  QList<QUrl> wanted;
  for (const ApplePhotoItem& cover : group_.covers) {
    coverUrls_.push_back(thumbnailUrl(cover.filePath));
    wanted << coverUrls_.back();
  }
  connect(&loader, &ThumbnailLoader::imageReady, this, [this](const QString&, const QImage&) { update(); });
  loader.prefetch(wanted);
}

void ApplePhotoGroupCard::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

void ApplePhotoGroupCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  // The import button is a control of its own: a click there never opens the group.
  if (importButtonRect().contains(event->position())) {
    if (importEnabled()) emit importRequested(group_.id);
    return;
  }
  emit clicked(group_.id);
}

QString ApplePhotoGroupCard::importText() const {
  if (importCount_ == group_.count) return QStringLiteral("整组导入");
  return QStringLiteral("整组导入 %1 张").arg(UiLocale::locale().toString(importCount_));
}

void ApplePhotoGroupCard::setCanImport(bool canImport) {
  if (canImport_ == canImport) return;
  canImport_ = canImport;
  update();
}

QRectF ApplePhotoGroupCard::importButtonRect() const {
  const qreal textWidth = QFontMetricsF(DS::Font::system(9, QFont::DemiBold)).horizontalAdvance(importText());
  const qreal width = 8 + 11 + textWidth + 8;
  return {rect().right() - 9 - width, qreal(rect().bottom() - 9 - 22), width, 22};
}

void ApplePhotoGroupCard::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void ApplePhotoGroupCard::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void ApplePhotoGroupCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath outline;
  outline.addRoundedRect(card, DS::Radius::card, DS::Radius::card);
  p.fillPath(outline, DS::Color::cardFill.current());
  QColor ring = DS::Color::accent.current();
  if (!selected_) ring.setAlphaF(hovered_ ? 0.32 : 0);
  p.setPen(QPen(selected_ || hovered_ ? ring : DS::Color::hairline.current(), selected_ ? 2 : 1));
  p.drawPath(outline);

  // The mosaic: the first cover wide, the next two stacked beside it.
  const QRectF mosaic(card.left() + 9, card.top() + 9, 82, 82);
  QPainterPath mosaicClip;
  mosaicClip.addRoundedRect(mosaic, 9, 9);
  p.save();
  p.setClipPath(mosaicClip);
  QColor base = DS::System::label.current();
  base.setAlphaF(0.035);
  p.fillRect(mosaic, base);
  const QRectF cells[] = {QRectF(mosaic.left(), mosaic.top(), 48, 82), QRectF(mosaic.left() + 50, mosaic.top(), 32, 40),
                          QRectF(mosaic.left() + 50, mosaic.top() + 42, 32, 40)};
  for (int i = 0; i < 3; ++i) {
    const QRectF& slot = cells[i];
    QColor fill = DS::System::label.current();
    fill.setAlphaF(0.04);
    p.fillRect(slot, fill);
    const QImage image =
        i < static_cast<int>(coverUrls_.size()) ? ThumbnailLoader::shared().cachedImage(coverUrls_[static_cast<size_t>(i)]) : QImage();
    if (!image.isNull()) {
      p.save();
      p.setClipRect(slot);
      const QSizeF scaled = QSizeF(image.size()).scaled(slot.size(), Qt::KeepAspectRatioByExpanding);
      p.drawImage(QRectF(slot.center().x() - scaled.width() / 2, slot.center().y() - scaled.height() / 2, scaled.width(),
                         scaled.height()),
                  image);
      p.restore();
    }
  }
  p.restore();
  QColor mosaicLine = DS::System::label.current();
  mosaicLine.setAlphaF(0.06);
  p.setPen(QPen(mosaicLine, 1));
  p.drawPath(mosaicClip);

  const qreal left = mosaic.right() + 10;
  const qreal width = card.right() - 9 - left;
  p.setFont(DS::Font::system(12.5, QFont::DemiBold));
  p.setPen(DS::System::label.current());
  const QFontMetricsF titleMetrics(p.font());
  const qreal badgeWidth = group_.rawCount >= 1 ? 28 : 0;
  const QString title = titleMetrics.elidedText(group_.title, Qt::ElideMiddle, width - badgeWidth);
  p.drawText(QPointF(left, card.top() + 23), title);
  if (group_.rawCount >= 1) {
    const QRectF badge(left + titleMetrics.horizontalAdvance(title) + 5, card.top() + 12, 22, 12);
    QPainterPath badgePath;
    badgePath.addRoundedRect(badge, 3, 3);
    QColor badgeFill = DS::System::label.current();
    badgeFill.setAlphaF(0.06);
    p.fillPath(badgePath, badgeFill);
    p.setFont(DS::Font::system(7.5, QFont::Bold, DS::Font::Design::Monospaced));
    p.setPen(DS::System::secondaryLabel.current());
    p.drawText(badge, Qt::AlignCenter, QStringLiteral("RAW"));
  }

  p.setFont(DS::Font::system(20, QFont::DemiBold, DS::Font::Design::Rounded));
  p.setPen(DS::System::label.current());
  const QString count = UiLocale::locale().toString(group_.count);
  p.drawText(QPointF(left, card.top() + 48), count);
  const qreal countWidth = QFontMetricsF(p.font()).horizontalAdvance(count);
  p.setFont(DS::Font::system(9.5));
  p.setPen(DS::System::secondaryLabel.current());
  p.drawText(QPointF(left + countWidth + 3, card.top() + 48), QStringLiteral("张"));

  p.setFont(DS::Font::system(8.5));
  p.setPen(DS::System::tertiaryLabel.current());
  const QString detail = group_.subtitle + QStringLiteral(" · ") + group_.sizeText();
  p.drawText(QPointF(left, card.top() + 64), QFontMetricsF(p.font()).elidedText(detail, Qt::ElideRight, width));

  // The import button in the bottom trailing corner.
  const QRectF capsule = importButtonRect();
  QPainterPath capsulePath;
  capsulePath.addRoundedRect(capsule, 11, 11);
  p.fillPath(capsulePath, DS::Color::controlFill.current());
  QColor capsuleLine = DS::System::label.current();
  capsuleLine.setAlphaF(0.09f);
  p.setPen(QPen(capsuleLine, 1));
  p.drawPath(capsulePath);
  const QColor ink = importEnabled() ? DS::System::label.current() : DS::System::tertiaryLabel.current();
  SymbolRegistry::paint(p, QRectF(capsule.left() + 8, capsule.center().y() - 4.25, 8.5, 8.5), QStringLiteral("arrow.down.to.line.compact"), ink);
  p.setFont(DS::Font::system(9, QFont::DemiBold));
  p.setPen(ink);
  p.drawText(QRectF(capsule.left() + 19, capsule.top(), capsule.width() - 27, capsule.height()), Qt::AlignCenter, importText());
}
