/*
 * Loads one picture in up to two steps and paints whatever has arrived. setUrls starts a coroutine
 * under a new ticket, load awaits the source for the small and then the large address, and
 * setImage stores each result and emits stateChanged. Everything that resumes after an await first
 * checks that the widget still exists and its ticket is the latest, so a slow answer for an
 * earlier photo can't replace a newer one.
 */
#include "QuickLookImage.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/SymbolRegistry.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QPainter>
#include <QPointer>

namespace {
constexpr int kFadeMs = 160;
}

QuickLookImage::Source QuickLookImage::loaderSource() {
  return [](QUrl url) { return ThumbnailLoader::shared().image(std::move(url)); };
}

QuickLookImage::QuickLookImage(Source source, QWidget* parent)
    : QWidget(parent), source_(std::move(source)), spinner_(new DSActivitySpinner(22, QColor(255, 255, 255, 217), this)) {
  // Qt no longer clears the background, so paintEvent has to cover the whole rect itself; its
  // black fill does.
  setAttribute(Qt::WA_OpaquePaintEvent);
  fade_.setDuration(kFadeMs);
  fade_.setStartValue(0.0);
  fade_.setEndValue(1.0);
  fade_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  connect(&fade_, &QVariantAnimation::finished, this, [this] {
    leaving_ = QImage();
    update();
  });
}

void QuickLookImage::setUrls(const QUrl& url, const QUrl& fallbackUrl) {
  // Both addresses must match to skip the load. started_ lets the first call through even when
  // both are empty and so equal to the initial members.
  if (started_ && url == url_ && fallbackUrl == fallbackUrl_) return;
  started_ = true;
  url_ = url;
  fallbackUrl_ = fallbackUrl;
  failed_ = false;
  // An image kept from the previous photo stays visible without a spinner over it.
  spinner_->setVisible(image_.isNull());
  update();
  emit stateChanged();
  load(url, fallbackUrl, ++ticket_);
}

QCoro::Task<> QuickLookImage::load(QUrl url, QUrl fallbackUrl, quint64 ticket) {
  QPointer<QuickLookImage> self(this);
  bool shownForThisKey = false;
  if (!fallbackUrl.isEmpty()) {
    const QImage quick = co_await source_(fallbackUrl);
    // self is tested first because ticket_ is a member and the widget may have been destroyed
    // during the await.
    if (!self || ticket != ticket_) co_return;
    if (!quick.isNull()) {
      setImage(quick, false);
      shownForThisKey = true;
    }
  }
  // Neither address: the spinner stays.
  if (url.isEmpty()) co_return;
  const QImage full = co_await source_(url);
  if (!self || ticket != ticket_) co_return;
  if (!full.isNull()) {
    // Only the large image fades in; a hidden widget or reduced motion gets it at once.
    setImage(full, !Appearance::shared().reduceMotion() && isVisible());
    co_return;
  }
  // A shown small image stays; only nothing at all is a failure. A kept image of the
  // previous photo does not count.
  if (!shownForThisKey) {
    image_ = QImage();
    failed_ = true;
    spinner_->hide();
    update();
    emit stateChanged();
  }
}

void QuickLookImage::setImage(const QImage& image, bool animated) {
  // Stopping early does not emit finished, so leaving_ is replaced here, and before image_ is
  // overwritten.
  fade_.stop();
  leaving_ = animated ? image_ : QImage();
  image_ = image;
  failed_ = false;
  spinner_->hide();
  if (animated && !leaving_.isNull()) fade_.start();
  update();
  emit stateChanged();
}

void QuickLookImage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeSpinner();
}

void QuickLookImage::placeSpinner() {
  const QSize s = spinner_->sizeHint();
  spinner_->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
}

void QuickLookImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  auto drawFitted = [&](const QImage& img, qreal opacity) {
    if (img.isNull() || opacity <= 0) return;
    // Fits the whole image and centres it: 4000 × 3000 in a 1000 × 600 view becomes 800 × 600 with
    // 100 left black on either side. Smaller images are enlarged.
    const QSizeF fitted = QSizeF(img.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    p.setOpacity(opacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, img);
    p.setOpacity(1);
  };
  if (!image_.isNull()) {
    const qreal t = fade_.state() == QAbstractAnimation::Running ? fade_.currentValue().toReal() : 1.0;
    // The old image stays fully opaque beneath while the new one's opacity rises, so the black
    // does not show through mid-fade.
    drawFitted(leaving_, 1.0);
    drawFitted(image_, t);
    return;
  }
  if (!failed_) return;  // the spinner shows
  const QColor ink(255, 255, 255, int(0.65 * 255));
  const QRectF symbol(width() / 2.0 - 16, height() / 2.0 - 30, 32, 32);
  SymbolRegistry::paint(p, symbol, QStringLiteral("photo.badge.exclamationmark"), ink);
  p.setPen(ink);
  p.setFont(DS::Font::system(10.5));
  p.drawText(QRectF(0, symbol.bottom() + 8, width(), 20), Qt::AlignHCenter | Qt::AlignTop,
             QStringLiteral("这张照片暂时无法读取"));
}
