#include "ApplePhotoGroupCard.h"

#include "design/DS.h"
#include "thumbnails/ThumbnailLoader.h"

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
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked(group_.id);
}

void ApplePhotoGroupCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
  QPainterPath outline;
  outline.addRoundedRect(card, DS::Radius::card, DS::Radius::card);
  p.fillPath(outline, DS::Color::cardFill.current());
  p.setPen(QPen(selected_ ? DS::Color::accent.current() : DS::Color::hairline.current(), selected_ ? 2 : 1));
  p.drawPath(outline);

  // Covers side by side; a cover not loaded yet is a quiet placeholder.
  const QRectF strip = card.adjusted(10, 10, -10, -card.height() + 96);
  const int count = std::max<int>(1, static_cast<int>(coverUrls_.size()));
  const qreal gap = 4;
  const qreal width = (strip.width() - gap * (count - 1)) / count;
  for (int i = 0; i < count; ++i) {
    const QRectF cell(strip.left() + i * (width + gap), strip.top(), width, strip.height());
    QPainterPath clip;
    clip.addRoundedRect(cell, 8, 8);
    p.save();
    p.setClipPath(clip);
    p.fillRect(cell, DS::Color::subtleFill.current());
    if (i < static_cast<int>(coverUrls_.size())) {
      const QImage image = ThumbnailLoader::shared().cachedImage(coverUrls_[static_cast<size_t>(i)]);
      if (!image.isNull()) {
        const QSizeF scaled = QSizeF(image.size()).scaled(cell.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(cell.center().x() - scaled.width() / 2, cell.center().y() - scaled.height() / 2, scaled.width(),
                           scaled.height()),
                    image);
      }
    }
    p.restore();
  }

  const qreal left = card.left() + 12;
  const qreal textWidth = card.width() - 24;
  p.setPen(DS::System::label.current());
  p.setFont(DS::Font::system(14, QFont::DemiBold));
  const QFontMetricsF titleMetrics(p.font());
  p.drawText(QPointF(left, strip.bottom() + 24), titleMetrics.elidedText(group_.title, Qt::ElideMiddle, textWidth));
  p.setFont(DS::Font::system(11.5));
  p.setPen(DS::System::secondaryLabel.current());
  const QFontMetricsF small(p.font());
  p.drawText(QPointF(left, strip.bottom() + 42), small.elidedText(group_.subtitle, Qt::ElideRight, textWidth));
  p.setPen(DS::Color::accent.current());
  p.setFont(DS::Font::system(11.5, QFont::DemiBold));
  p.drawText(QPointF(left, strip.bottom() + 60), QStringLiteral("导入 %1 张 · %2").arg(importCount_).arg(group_.sizeText()));
}
