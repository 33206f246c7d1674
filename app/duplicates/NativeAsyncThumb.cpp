#include "NativeAsyncThumb.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/SymbolRegistry.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

NativeAsyncThumb::NativeAsyncThumb(QUrl url, QWidget* parent) : QWidget(parent) {
  if (!url.isEmpty()) image_ = ThumbnailLoader::syncCachedImage(url);
  setUrl(url);
}

void NativeAsyncThumb::setUrl(const QUrl& url) {
  if (url == url_ && generation_ > 0) return;
  url_ = url;
  const quint64 generation = ++generation_;
  failed_ = false;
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
  load(url, generation);
}

QCoro::Task<> NativeAsyncThumb::load(QUrl url, quint64 generation) {
  QPointer<NativeAsyncThumb> self(this);
  const QImage image = co_await ThumbnailLoader::shared().image(url);
  if (!self || generation != generation_) co_return;
  image_ = image;
  failed_ = image.isNull();
  update();
}

void NativeAsyncThumb::setCornerRadius(qreal radius) {
  cornerRadius_ = radius;
  update();
}

void NativeAsyncThumb::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const bool dark = Appearance::shared().isDark();
  const QRectF r = rect();
  if (cornerRadius_ > 0) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(r, cornerRadius_, cornerRadius_);
    p.setClipPath(clip);
  }
  p.fillRect(r, DS::Color::subtleFill.resolve(dark));
  if (!image_.isNull()) {
    const QSizeF scaled = QSizeF(image_.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(r.center().x() - scaled.width() / 2, r.center().y() - scaled.height() / 2, scaled.width(), scaled.height()),
                image_);
  } else if (failed_) {
    SymbolRegistry::paint(p, QRectF(r.center().x() - 9, r.center().y() - 9, 18, 18), QStringLiteral("photo"),
                          DS::System::tertiaryLabel.resolve(dark));
  }
}
