#include "CullPhotoImage.h"

#include "NativeCullStore.h"

#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/SymbolRegistry.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QPainter>
#include <QPointer>

CullPhotoImage::CullPhotoImage(const NativeCullStore& store, std::optional<QString> path, int size, ContentMode mode,
                               QWidget* parent)
    : QWidget(parent), store_(store), path_(std::move(path)), size_(size), mode_(mode) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CullPhotoImage::setPath(std::optional<QString> path) {
  if (path == path_ && started_) return;
  path_ = std::move(path);
  started_ = false;
  if (isVisible()) load();
}

void CullPhotoImage::setContentMode(ContentMode mode) {
  mode_ = mode;
  update();
}

void CullPhotoImage::setZoom(qreal zoom) {
  zoom_ = zoom;
  update();
}

void CullPhotoImage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!started_) load();
}

void CullPhotoImage::load() {
  started_ = true;
  ++generation_;
  image_ = {};
  failed_ = false;
  const QUrl url = path_ && !path_->isEmpty() ? store_.thumbnailURL(*path_, size_) : QUrl();
  if (url.isEmpty()) {
    failed_ = true;
    update();
    return;
  }
  const QImage cached = ThumbnailLoader::syncCachedImage(url);
  if (!cached.isNull()) {
    image_ = cached;
    update();
    return;
  }
  update();
  fetch(url, generation_);
}

QCoro::Task<> CullPhotoImage::fetch(QUrl url, quint64 generation) {
  QPointer<CullPhotoImage> self(this);
  const QImage image = co_await ThumbnailLoader::shared().image(url);
  if (!self || self->generation_ != generation) co_return;
  self->image_ = image;
  self->failed_ = image.isNull();
  self->update();
}

void CullPhotoImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, rect(), image_, failed_, mode_, zoom_);
}

void CullPhotoImage::paint(QPainter& p, const QRectF& rect, const QImage& image, bool failed, ContentMode mode,
                           qreal zoom) {
  p.save();
  p.setClipRect(rect, Qt::IntersectClip);
  QColor placeholder = DS::System::tertiaryLabel.current();
  placeholder.setAlphaF(placeholder.alphaF() * 0.18f);
  p.fillRect(rect, placeholder);
  if (!image.isNull()) {
    QSizeF size = image.size();
    size.scale(rect.size(), mode == ContentMode::fit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    size *= zoom;
    QRectF target(QPointF(), size);
    target.moveCenter(rect.center());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);
  } else if (failed) {
    QRectF symbol(0, 0, 20, 20);
    symbol.moveCenter(rect.center());
    SymbolRegistry::paint(p, symbol, QStringLiteral("photo.badge.exclamationmark"),
                          DS::System::secondaryLabel.current());
  } else {
    QRectF spinner(0, 0, 16, 16);
    spinner.moveCenter(rect.center());
    DSActivitySpinner::paint(p, spinner, DS::System::secondaryLabel.current(), 0);
  }
  p.restore();
}

QString cullTimeText(const QString& captureTime) {
  CullPhoto photo;
  photo.captureTime = captureTime;
  return photo.captureText();
}
