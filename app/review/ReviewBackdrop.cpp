/*
 * Turns the current photo into a blurred picture and two colour sets, and fades from the old look
 * to the new. setStack numbers each request; load finds a source image, finish blurs it on a
 * worker thread, and show swaps the look in on the GUI thread. After each wait the coroutines
 * compare their number with generation_ and stop if a newer request has come. Painting reads only
 * what show stored.
 */
#include "ReviewBackdrop.h"

#include "ReviewBackdropBlur.h"
#include "ReviewImageMemory.h"
#include "ReviewMediaLoader.h"
#include "ReviewStackPaths.h"

#include "design/DSPhotoFluidBackdropView.h"
#include "design/ReviewPalette.h"
#include "photolibrary/SystemPhotoLibrary.h"

#include <QPainter>
#include <QPointer>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

namespace {
constexpr int kSourceBucket = 480;

// The blurred photo and the veil, drawn above the fluid backdrop.
class PhotoLayer : public QWidget {
 public:
  PhotoLayer(std::function<void(QPainter&)> paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paint_(painter);
  }

 private:
  std::function<void(QPainter&)> paint_;
};

// What a worker hands back. Both appearances are worked out together, so setLightMode can switch
// without reading the photo again.
struct Look {
  QImage image;
  ReviewAmbientPalette dark;
  ReviewAmbientPalette light;
};
}  // namespace

ReviewBackdrop::ReviewBackdrop(qreal intensity, ReviewMediaLoader* loader, SystemPhotoLibrary* library, QWidget* parent)
    : QWidget(parent),
      intensity_(intensity),
      loader_(loader ? loader : &ReviewMediaLoader::shared()),
      library_(library),
      fluid_(new DSPhotoFluidBackdropView(true, this)) {
  setObjectName(QStringLiteral("review.backdrop"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  fluid_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Created after fluid_, so it stacks above it.
  layer_ = new PhotoLayer([this](QPainter& painter) { paintPhoto(painter); }, this);
  fade_.setStartValue(0.0);
  fade_.setEndValue(1.0);
  fade_.setEasingCurve(QEasingCurve::InOutQuad);
  connect(&fade_, &QVariantAnimation::valueChanged, layer_, qOverload<>(&QWidget::update));
  syncFluid();
}

ReviewBackdrop::~ReviewBackdrop() = default;

void ReviewBackdrop::setLightMode(bool light) {
  if (light == isLight_) return;
  isLight_ = light;
  syncFluid();
  layer_->update();
}

void ReviewBackdrop::syncFluid() {
  const ReviewAmbientPalette& palette = isLight_ ? light_ : dark_;
  const QColor base = isLight_ ? QColor::fromRgbF(0.975f, 0.972f, 0.966f) : QColor::fromRgbF(0.044f, 0.045f, 0.056f);
  fluid_->updateColors(base, palette.c1, palette.c2, palette.c3, isLight_, true);
}

// The number rises even when there is nothing to load. With A on show and B loading as 5, going
// back to A makes it 6: the call returns early, and B stops at its next check.
void ReviewBackdrop::setStack(const std::optional<GalleryStack>& stack) {
  // A new photo drops the work for the one before; the look on show stays until the new one.
  const quint64 generation = ++generation_;
  if (!stack || stack->stackId == loadedKey_) return;
  load(*stack, generation);
}

// The stack is taken by value because the coroutine outlives the caller's reference.
QCoro::Task<> ReviewBackdrop::load(GalleryStack stack, quint64 generation) {
  // The widget may be deleted during a wait, so self must be tested before any member is read.
  QPointer<ReviewBackdrop> self(this);
  const QString key = stack.stackId;
  const QImage cached = ReviewImageMemory::blurredBackdrop(key);
  if (!cached.isNull()) {
    const auto palettes = [cached] {
      return Look{cached, ReviewAmbientPalette::extract(cached, false), ReviewAmbientPalette::extract(cached, true)};
    };
    // A remembered picture skips the settling wait; its colours are read from the blurred copy,
    // not from the photo.
    const Look look = co_await QtConcurrent::run(palettes);
    if (!self || generation_ != generation) co_return;
    show(look.image, look.dark, look.light, key, kCachedFadeMs);
    co_return;
  }
  // Stepping on within this wait ends the request before any image is looked up or decoded.
  co_await QCoro::sleepFor(std::chrono::milliseconds(kSettleMs));
  if (!self || generation_ != generation) co_return;
  // From memory first, then the system library's quick preview, then a small decode.
  QImage source;
  if (auto frame = ReviewMediaLoader::syncLocalFrame(stack, kSourceBucket)) {
    source = frame->image;
  } else if (auto preview = ReviewImageMemory::bestAvailablePreview(key)) {
    source = preview->image;
  } else if (ReviewStackPaths::isApplePhotoAsset(stack)) {
    const std::optional<QString> id = ReviewStackPaths::appleLocalIdentifier(stack);
    // Giving up leaves loadedKey_ as it was, so the old look stays and a later setStack for this
    // photo tries again.
    if (!id || !library_) co_return;
    // A local copy keeps the worker's lambda from capturing this.
    SystemPhotoLibrary* library = library_;
    const auto quickPreview = [library, id = *id] {
      photolib::ImageRequestOptions options;
      options.deliveryMode = photolib::ImageRequestOptions::DeliveryMode::FastFormat;
      options.resizeMode = photolib::ImageRequestOptions::ResizeMode::Fast;
      options.networkAccessAllowed = false;
      return library->requestImage(id, QSize(240, 240), options, {});
    };
    const photolib::ImageResult result = co_await QtConcurrent::run(quickPreview);
    if (!self || generation_ != generation) co_return;
    source = result.image;
  } else {
    loader_->request(stack, kSourceBucket, false, this, [this, key, generation](std::optional<ReviewDecodedFrame> frame) {
      // The check here drops a late frame; finish checks again after the blur.
      if (frame && generation_ == generation) finish(frame->image, key, generation);
    });
    co_return;
  }
  if (!source.isNull()) co_await finish(source, key, generation);
}

// If the blur yields nothing, the source itself is shown. A result overtaken by a newer request is
// neither stored nor shown.
QCoro::Task<> ReviewBackdrop::finish(QImage source, QString key, quint64 generation) {
  QPointer<ReviewBackdrop> self(this);
  const auto blurAndPalettes = [source] {
    QImage blurred = ReviewBackdropBlur::makePreblurredBackdrop(source);
    return Look{blurred.isNull() ? source : blurred, ReviewAmbientPalette::extract(source, false),
                ReviewAmbientPalette::extract(source, true)};
  };
  const Look look = co_await QtConcurrent::run(blurAndPalettes);
  if (!self || generation_ != generation) co_return;
  ReviewImageMemory::storeBlurredBackdrop(look.image, key);
  show(look.image, look.dark, look.light, key, kFreshFadeMs);
}

void ReviewBackdrop::show(const QImage& image, const ReviewAmbientPalette& dark, const ReviewAmbientPalette& light,
                          const QString& key, int fadeMs) {
  previous_ = image_;
  image_ = image;
  dark_ = dark;
  light_ = light;
  loadedKey_ = key;
  syncFluid();
  // start() does nothing on a running animation, so it is stopped first to make the fade begin at
  // 0 again.
  fade_.stop();
  fade_.setDuration(fadeMs);
  fade_.start();
  layer_->update();
  emit lookChanged();
}

void ReviewBackdrop::paintPhoto(QPainter& painter) {
  const bool fading = fade_.state() == QAbstractAnimation::Running;
  const qreal t = fading ? fade_.currentValue().toReal() : 1.0;
  // At rest the layer is one prepared picture: the fluid backdrop below it moves on every
  // frame, and stretching the small blurred copy to the whole page each time would cost more.
  const qreal dpr = devicePixelRatioF();
  // Everything the finished picture depends on that can change. A new photo, appearance, size or
  // screen scale alters the key and forces a redraw.
  const QString key = QStringLiteral("%1|%2|%3x%4|%5").arg(image_.cacheKey()).arg(isLight_).arg(width()).arg(height()).arg(dpr);
  if (!fading && key == restKey_ && !rest_.isNull()) {
    painter.drawPixmap(0, 0, rest_);
    return;
  }
  // Sized in device pixels but painted in logical ones: 800 × 600 at a ratio of 2 gives 1600 ×
  // 1200.
  QPixmap layer((QSizeF(size()) * dpr).toSize());
  layer.setDevicePixelRatio(dpr);
  layer.fill(Qt::transparent);
  {
    QPainter p(&layer);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal opacity = photoOpacity(intensity_, isLight_);
    const auto fill = [&](const QImage& image, qreal alpha) {
      if (image.isNull() || alpha <= 0) return;
      // Scaled to fill, centred and cropped.
      const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatioByExpanding);
      const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
      p.setOpacity(alpha);
      p.drawImage(target, image);
    };
    // In the dark at intensity 1, a quarter of the way through, the old picture has opacity 0.255
    // and the new one 0.085. At rest the old one gets 0 and is skipped.
    fill(previous_, opacity * (1 - t));
    fill(image_, opacity * t);
    // fill leaves its own opacity on the painter; the veil must not inherit it.
    p.setOpacity(1);
    QColor veil = ReviewPalette(isLight_).backdropVeil();
    veil.setAlphaF(veil.alphaF() * (isLight_ ? 0.38f : 0.24f));
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(size())), veil);
  }
  // Frames of a running fade are not kept, as each is shown at one value of t only.
  if (!fading) {
    rest_ = layer;
    restKey_ = key;
  }
  painter.drawPixmap(0, 0, layer);
}

void ReviewBackdrop::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the two children, so they are stretched by hand.
  fluid_->setGeometry(rect());
  layer_->setGeometry(rect());
}
