#include "MapPhotoImage.h"

#include "ApplePhotosMapBridge.h"
#include "MapThumbnail.h"

#include "design/SymbolRegistry.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <algorithm>

MapPhotoImage::MapPhotoImage(const QString& path, double size, ContentMode mode, QWidget* parent, ThumbnailLoader* loader)
    : QWidget(parent), path_(path), size_(size), mode_(mode), loader_(loader) {
  setFocusPolicy(Qt::NoFocus);
  image_ = cachedImage();  // in memory: the very first frame shows it
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive || !image_.isNull()) return;
    this->loader().clearFailures();
    startLoad();
  });
}

MapPhotoImage::~MapPhotoImage() = default;

ThumbnailLoader& MapPhotoImage::loader() const { return loader_ ? *loader_ : ThumbnailLoader::shared(); }

QImage MapPhotoImage::cachedImage() const {
  const QUrl url = mapThumbnailURL(path_, mapThumbnailPixelSize(size_));
  return url.isEmpty() ? QImage() : loader().cachedImage(url);
}

double MapPhotoImage::placeholderFontSize() const { return std::min(size_ * 0.2, 20.0); }

void MapPhotoImage::setPath(const QString& path) {
  if (path == path_) return;
  path_ = path;
  image_ = cachedImage();  // never the previous photo under the new path
  ++ticket_;  // nor a load of it still under way, hidden or not
  update();
  if (isVisible()) startLoad();
}

void MapPhotoImage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (image_.isNull()) startLoad();
}

void MapPhotoImage::startLoad() {
  attempts_ = 0;
  load(++ticket_);
}

QCoro::Task<> MapPhotoImage::load(quint64 ticket) {
  QPointer<MapPhotoImage> self(this);
  const QUrl url = mapThumbnailURL(path_, mapThumbnailPixelSize(size_));
  if (url.isEmpty() || !image_.isNull()) co_return;
  // A photo library item is asked for once; a file up to four times.
  const int attempts = ApplePhotosMapBridge::isCloudAsset(path_) ? 1 : kAttempts;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    attempts_ = attempt;
    const QImage image = co_await loader().image(url);
    if (!self || ticket_ != ticket) co_return;
    if (!image.isNull()) {
      image_ = image;
      update();
      co_return;
    }
    if (attempt == attempts) co_return;
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(kRetryPauseMs);
    co_await pause;
    if (!self || ticket_ != ticket) co_return;
    loader().clearFailures();  // or the loader's memory of the failure answers at once
  }
}

void MapPhotoImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 8, 8);
  painter.setClipPath(clip);
  if (!image_.isNull()) {
    const QSizeF fitted = QSizeF(image_.size()).scaled(
        QSizeF(size()), mode_ == ContentMode::fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF(rect().center()) - QPointF(fitted.width() / 2, fitted.height() / 2), fitted),
                      image_);
    return;
  }
  QColor fill = palette().color(QPalette::WindowText);
  fill.setAlphaF(0.055f);
  painter.fillRect(rect(), fill);
  const double side = placeholderFontSize();
  SymbolRegistry::paint(painter, QRectF(QPointF(rect().center()) - QPointF(side / 2, side / 2), QSizeF(side, side)),
                        QStringLiteral("photo"), palette().color(QPalette::PlaceholderText));
}
