/*
 * Loads a thumbnail for one photo path and paints whichever state that load is in. A load starts
 * when the widget is first shown, or at once when a visible widget gets a new path; it is answered
 * from the loader's cache if possible, else by the coroutine fetch(). Both ways only set image_
 * and failed_ and ask for a repaint, and paintEvent() hands them to the static paint(), which
 * keeps no state of its own.
 */
#include "CullPhotoImage.h"

#include "CullSignalDisplays.h"
#include "NativeCullStore.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/SymbolRegistry.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

CullPhotoImage::CullPhotoImage(const NativeCullStore& store, std::optional<QString> path, int size, ContentMode mode,
                               QWidget* parent)
    : QWidget(parent), store_(store), path_(std::move(path)), size_(size), mode_(mode) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CullPhotoImage::setPath(std::optional<QString> path) {
  // An equal path is skipped only if its load has started; a hidden widget leaves started_ false,
  // and showEvent() then loads the newest path once.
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

void CullPhotoImage::setCornerRadius(qreal radius) {
  cornerRadius_ = radius;
  update();
}

void CullPhotoImage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!started_) load();
}

void CullPhotoImage::load() {
  started_ = true;
  // Advances on every load, even one that ends without a fetch, so an answer still on its way for
  // the previous path no longer matches.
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
  // The widget can be destroyed while the coroutine waits, so after co_await it is reached through
  // a guarded pointer and not through this.
  QPointer<CullPhotoImage> self(this);
  const QImage image = co_await ThumbnailLoader::shared().image(url);
  if (!self || self->generation_ != generation) co_return;
  self->image_ = image;
  self->failed_ = image.isNull();
  self->update();
}

void CullPhotoImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (cornerRadius_ > 0) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    p.setClipPath(clip);
  }
  paint(p, rect(), image_, failed_, mode_, zoom_, tick_.lead());
  tick_.keep(isLoading());
}

QColor CullPhotoImage::placeholder(bool dark) {
  QColor fill = cullcolor::quaternaryLabel().resolve(dark);
  fill.setAlphaF(fill.alphaF() * 0.18f);
  return fill;
}

void CullPhotoImage::paintState(QPainter& p, const QRectF& rect, bool failed, int spinnerLead, bool dark) {
  const QColor ink = DS::System::secondaryLabel.resolve(dark);
  if (failed) {
    QRectF symbol(0, 0, 18, 18);
    symbol.moveCenter(rect.center());
    SymbolRegistry::paint(p, symbol, QStringLiteral("photo.badge.exclamationmark"), ink);
  } else {
    QRectF spinner(0, 0, 16, 16);
    spinner.moveCenter(rect.center());
    DSActivitySpinner::paint(p, spinner, ink, spinnerLead);
  }
}

void CullPhotoImage::paint(QPainter& p, const QRectF& rect, const QImage& image, bool failed, ContentMode mode,
                           qreal zoom, int spinnerLead) {
  const bool dark = Appearance::shared().isDark();
  p.save();
  p.setClipRect(rect, Qt::IntersectClip);
  p.fillRect(rect, placeholder(dark));
  if (!image.isNull()) {
    QSizeF size = image.size();
    // A 300x200 image in a 100x100 rect becomes about 100x67 with fit and 150x100 with fill, where
    // the clip above cuts 25 from each side.
    size.scale(rect.size(), mode == ContentMode::fit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    size *= zoom;
    QRectF target(QPointF(), size);
    target.moveCenter(rect.center());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);
  } else {
    paintState(p, rect, failed, spinnerLead, dark);
  }
  p.restore();
}

QString cullTimeText(const QString& captureTime) {
  CullPhoto photo;
  photo.captureTime = captureTime;
  return photo.captureText();
}
