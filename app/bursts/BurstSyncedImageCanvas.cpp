/*
 * Paints one frame's picture, or a waiting, offline or failure state, and keeps it matched to the
 * path, availability and viewport its host sets. Those three setters go through
 * reloadIfKeyChanged(), which starts a load only when the load key differs and hands it a new
 * generation number and cancel flag. Loads deliver through setDecoded(), which swaps the picture,
 * lays out the child widgets and emits decodedChanged; after a wait, a load whose generation is no
 * longer current is dropped. Mouse, wheel and pinch input leaves as signals and moves nothing here
 * until setViewport() brings the answer.
 */
#include "BurstSyncedImageCanvas.h"

#include "bursts/BurstProFullResCache.h"
#include "bursts/BurstProOriginalDecoder.h"
#include "bursts/BurstProStore.h"
#include "bursts/BurstProZoomMath.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSPillButton.h"
#include "design/SymbolRegistry.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

namespace {

using Z = BurstProZoomMath;

constexpr qreal kStackSpacing = 10;
constexpr qreal kSpinnerSide = 20;
constexpr qreal kSymbolSide = 28;
constexpr qreal kButtonHeight = 24;
constexpr qreal kButtonSpacing = 8;
// Smaller copies are made down to this longer side.
constexpr int kSmallestMip = 1024;

QColor white(qreal opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }
// The pane is always dark, so its orange is the dark appearance's.
QColor orange(qreal opacity) { return QColor::fromRgbF(1, 0.624f, 0.039f, float(opacity)); }

QFont waitingFont() { return DS::Font::system(11.5, QFont::Medium); }
QFont titleFont() { return DS::Font::system(12, QFont::DemiBold); }
QFont reasonFont() { return DS::Font::system(10.5); }
QFont nameFont() { return DS::Font::system(10, QFont::Normal, DS::Font::Design::Monospaced); }

QString resolvingText() { return QStringLiteral("正在后台检测原片可读性与配对…"); }
QString offlineTitle() { return QStringLiteral("原文件缺失、离线或磁盘响应超时"); }

// Draws one line of text centred on the pane's width with its top at y; returns its height.
qreal drawLine(QPainter& p, const QString& text, const QFont& font, const QColor& color, qreal width, qreal y) {
  const QFontMetricsF metrics(font);
  const qreal height = DS::Font::lineHeight(font);
  p.setFont(font);
  p.setPen(color);
  // Leaves 12 units free at either side, and max() keeps the width from going negative in a
  // narrower pane. Eliding in the middle preserves the end of a file name, with its extension.
  const QString shown = metrics.elidedText(text, Qt::ElideMiddle, std::max<qreal>(width - 24, 0));
  p.drawText(QRectF(0, y, width, height), Qt::AlignCenter, shown);
  return height;
}

}  // namespace

// Loader and cache are held by reference, not owned: whatever is passed in must outlive the pane.
BurstSyncedImageCanvas::BurstSyncedImageCanvas(ThumbnailLoader* loader, BurstProFullResCache* cache, QWidget* parent)
    : QWidget(parent),
      loader_(loader ? *loader : ThumbnailLoader::shared()),
      cache_(cache ? *cache : BurstProFullResCache::shared()),
      spinner_(new DSActivitySpinner(kSpinnerSide, Qt::white, this)),
      skipButton_(DSPillButton::scroll(QStringLiteral("跳过离线帧"), this, kButtonHeight)),
      revealButton_(DSPillButton::scroll(QStringLiteral("在文件管理器检查"), this, kButtonHeight)) {
  // Qt skips erasing the background because paintEvent() fills the whole pane first; without that
  // fill stale pixels would remain.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_AcceptTouchEvents);
  spinner_->resize(int(kSpinnerSide), int(kSpinnerSide));
  connect(skipButton_, &QPushButton::clicked, this, &BurstSyncedImageCanvas::skipOfflineRequested);
  connect(revealButton_, &QPushButton::clicked, this, &BurstSyncedImageCanvas::revealRequested);
  layoutChildren();
}

BurstSyncedImageCanvas::~BurstSyncedImageCanvas() {
  // Raises the flag handed to a running decode. The coroutine holds its own share of it, so the
  // flag stays valid after the pane is gone.
  if (cancel_) cancel_->store(true);
}

// Starts no load by itself. Set the store before the path and availability: a preview load that
// finds none ends without a picture, and nothing repeats it until the key changes.
void BurstSyncedImageCanvas::setStore(BurstProStore* store) { store_ = store; }

void BurstSyncedImageCanvas::setOriginalFilePath(const QString& path) {
  originalFilePath_ = path;
  reloadIfKeyChanged();
  update();
}

void BurstSyncedImageCanvas::setAvailability(const BurstMediaAvailability& availability) {
  availability_ = availability;
  reloadIfKeyChanged();
  // An available file's load may answer later, so the spinner and the offline buttons are brought
  // in line now.
  layoutChildren();
  update();
}

void BurstSyncedImageCanvas::setViewport(const BurstProViewportState& viewport) {
  viewport_ = viewport;
  // Zooming and panning within detail keep the key: only the drawing changes.
  reloadIfKeyChanged();
  update();
}

// A zoom of exactly 1.05 still counts as preview range; detail mode asks for the original at any
// zoom.
bool BurstSyncedImageCanvas::needsFullResolution() const {
  return viewport_.zoomScale > kFullResolutionZoom || viewport_.isOriginalDetailActive;
}

// Only the side of the threshold enters the key, not the zoom itself: outside detail mode, going
// from 2.0 to 3.0 keeps the key, while 1.0 to 1.5 changes "-false-" to "-true-".
QString BurstSyncedImageCanvas::loadKey() const {
  return originalFilePath_ + (needsFullResolution() ? QStringLiteral("-true-") : QStringLiteral("-false-")) +
         availability_.key();
}

void BurstSyncedImageCanvas::reloadIfKeyChanged() {
  const QString key = loadKey();
  if (loadKey_ == key) return;
  // Stored before the load starts, because a load can finish inside this call and a listener of
  // decodedChanged may lead back here; the same key then starts nothing.
  loadKey_ = key;
  if (cancel_) cancel_->store(true);
  // Each load gets a flag of its own. Clearing the old one instead would revive a decode that was
  // just told to stop.
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  if (loadFailed_) {
    loadFailed_ = false;  // the next load's spinner, until it answers
    layoutChildren();
    update();
  }
  // Nobody awaits the task: the coroutine runs on after the Task object is gone. The picture shown
  // so far stays until the load answers.
  [[maybe_unused]] auto task = loadImage(needsFullResolution(), ++generation_, cancel_);
}

// Tries its sources in order: nothing for a file that is not available, then the cached original,
// then a fresh decode, and last a preview. The first that answers ends the load.
QCoro::Task<> BurstSyncedImageCanvas::loadImage(bool needsFullRes, quint64 generation,
                                                std::shared_ptr<std::atomic<bool>> cancel) {
  if (!availability_.isAvailable()) {
    setDecoded(std::nullopt, generation);
    co_return;
  }
  // A copy, since a setter may replace availability_ while the load waits.
  const QString path = availability_.text();
  int size = kPreviewSize;
  if (needsFullRes) {
    if (auto hit = cache_.cached(path)) {
      setDecoded(std::move(hit), generation);
      co_return;
    }
    // Taken before the wait, during which the pane may be destroyed. Afterwards it must be tested
    // before any member is read, generation_ included.
    const QPointer<BurstSyncedImageCanvas> self(this);
    BurstProFullResCache& cache = cache_;
    std::optional<BurstProDecodedImage> decoded = co_await BurstProOriginalDecoder::decodeAsync(path, cancel);
    // A load that was replaced meanwhile changes nothing, and its decode is not kept.
    if (!self || generation != generation_) co_return;
    if (decoded) {
      // The cache comes first, as the next line moves the image away.
      cache.store(*decoded, path);
      setDecoded(std::move(decoded), generation);
      co_return;
    }
    size = kFallbackSize;
  }
  co_await loadThumbnail(path, size, generation);
}

// The path is taken by value so that it lives in the coroutine frame across the wait; a reference
// could dangle by then.
QCoro::Task<> BurstSyncedImageCanvas::loadThumbnail(QString path, int size, quint64 generation) {
  const std::optional<QUrl> url = store_ ? store_->thumbnailUrl(path, size) : std::nullopt;
  if (!url) co_return;
  const QPointer<BurstSyncedImageCanvas> self(this);
  const QImage image = co_await loader_.image(*url);
  if (!self || generation != generation_) co_return;
  if (image.isNull()) {
    // No image: this frame's picture shown so far stays; another frame's does not stand in.
    if (decoded_ && decoded_->path == path) co_return;
    // Set before setDecoded(), which lays out the children: the spinner hides only if the flag is
    // already up. Passing no image leaves the flag alone.
    loadFailed_ = true;
    setDecoded(std::nullopt, generation);
    co_return;
  }
  // The pixel size is the preview's own, not the file's, and at least 1 because paintImage()
  // divides by the width. The final false marks it as no original, so no smaller copies are built.
  setDecoded(BurstProDecodedImage{path, image, std::max(1, image.width()), std::max(1, image.height()), false},
             generation);
}

// The one place where the picture changes. Callers that waited have already compared generations.
// The old copies go at once, so paintImage() never mixes them with a new picture.
void BurstSyncedImageCanvas::setDecoded(std::optional<BurstProDecodedImage> decoded, quint64 generation) {
  if (decoded) loadFailed_ = false;
  decoded_ = std::move(decoded);
  mips_.clear();
  if (decoded_ && decoded_->isOriginalFullResolution &&
      std::max(decoded_->pixelWidth, decoded_->pixelHeight) > 2 * kSmallestMip) {
    // Only originals with a longer side above 2048 get here: 6000 by 4000 does, 2000 by 1500 is
    // drawn directly.
    buildMips(decoded_->image, generation);
  }
  layoutChildren();
  update();
  // Comes last, when picture, failure flag and layout agree, since a listener may call straight
  // back into the pane.
  emit decodedChanged(decoded_);
}

void BurstSyncedImageCanvas::buildMips(const QImage& image, quint64 generation) {
  // A watcher that is the pane's child: when the pane goes first, nothing comes back to it.
  auto* watcher = new QFutureWatcher<QList<QImage>>(this);
  // Connected before setFuture(), so that a future which finishes quickly is not missed.
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, key = image.cacheKey()] {
    watcher->deleteLater();
    // Copies of a picture replaced meanwhile are dropped: the generation catches a newer load, the
    // cache key a different bitmap.
    if (generation != generation_ || !decoded_ || decoded_->image.cacheKey() != key) return;
    mips_ = watcher->result();
    update();
  });
  // The worker captures its own QImage, which shares the pixels by reference count, so decoded_
  // may change while it runs.
  watcher->setFuture(QtConcurrent::run([image] {
    QList<QImage> halves;
    QImage level = image;
    while (std::max(level.width(), level.height()) > kSmallestMip) {
      // Each copy is made from the one before it. A 6000 by 4000 image gives 3000 by 2000, 1500 by
      // 1000 and 750 by 500, then stops. max() keeps a very thin image from reaching a side of 0.
      level = level.scaled(std::max(1, level.width() / 2), std::max(1, level.height() / 2), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
      halves.append(level);
    }
    return halves;
  }));
}

// Gesture signals carry 0 by 0 while there is no picture, so their receivers must cope with that
// size.
QSizeF BurstSyncedImageCanvas::decodedPixelSize() const { return decoded_ ? decoded_->pixelSize() : QSizeF(0, 0); }

// Centres the zoomed image, then shifts it by the clamped pan offset. An image scaled to 1600 by
// 1200 in an 800 by 600 pane starts at (-400, -300) when the offset is zero.
QRectF BurstSyncedImageCanvas::imageRect() const {
  if (!decoded_) return {};
  const QSizeF image = decoded_->pixelSize();
  const QSizeF pane = size();
  const QSizeF scaled = Z::fittedPointSize(image, pane) * viewport_.zoomScale;
  const QPointF offset = Z::clampedOffset(viewport_.normalizedFocus, viewport_.zoomScale, image, pane);
  return {(pane.width() - scaled.width()) / 2 + offset.x(), (pane.height() - scaled.height()) / 2 + offset.y(),
          scaled.width(), scaled.height()};
}

void BurstSyncedImageCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgbF(0.06f, 0.06f, 0.07f));
  switch (availability_.kind()) {
    case BurstMediaAvailability::Kind::resolving:
      paintResolving(p);
      break;
    case BurstMediaAvailability::Kind::unavailable:
      paintUnavailable(p);
      break;
    case BurstMediaAvailability::Kind::available:
      // With neither a picture nor a failure, only the spinner widget stands on the dark ground.
      if (decoded_) {
        paintImage(p);
      } else if (loadFailed_) {
        paintLoadFailure(p);
      }
      break;
  }
}

void BurstSyncedImageCanvas::paintImage(QPainter& p) {
  const QRectF target = imageRect();
  const QRectF visible = target.intersected(QRectF(rect()));
  // Also catches an empty target, whose width and height are divisors below.
  if (visible.isEmpty()) return;
  // Far below its own size the image is drawn from the smallest copy still at least as
  // large as the screen needs: sampling the whole bitmap there would alias.
  const double devicePerPixel = target.width() * devicePixelRatioF() / decoded_->pixelWidth;
  // Copy n has 1/2^n of the width. At 0.2 device pixels per image pixel, 0.5 and 0.25 pass the
  // test and 0.125 does not, so level 2, the quarter-size copy, is drawn. Until copies arrive the
  // level stays 0.
  qsizetype level = 0;
  while (level < mips_.size() && devicePerPixel <= std::ldexp(1.0, -int(level + 1))) ++level;
  const QImage& source = level == 0 ? decoded_->image : mips_[level - 1];
  // Source pixels per pane unit, taken per axis because halving rounds width and height
  // separately.
  const double sx = source.width() / target.width();
  const double sy = source.height() / target.height();
  // Maps the visible part back into the source: with the target's left edge at -400 and sx at 2,
  // reading starts at source column 800.
  const QRectF from((visible.left() - target.left()) * sx, (visible.top() - target.top()) * sy, visible.width() * sx,
                    visible.height() * sy);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(visible, source, from);
}

// Relies on layoutChildren() having placed the spinner. QRect::bottom() is one less than the true
// lower edge, hence the + 1.
void BurstSyncedImageCanvas::paintResolving(QPainter& p) {
  // The spinner widget stands at the top of the stack.
  qreal y = spinner_->geometry().bottom() + 1 + kStackSpacing;
  y += drawLine(p, resolvingText(), waitingFont(), white(0.8), width(), y) + kStackSpacing;
  drawLine(p, QFileInfo(originalFilePath_).fileName(), nameFont(), white(0.5), width(), y);
}

void BurstSyncedImageCanvas::paintLoadFailure(QPainter& p) {
  const qreal side = 30;
  SymbolRegistry::paint(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                        QStringLiteral("photo.badge.exclamationmark"), white(0.65));
}

// Height of symbol, three text lines and button row with the four gaps between them.
// paintUnavailable() draws down from its top and layoutChildren() sets the buttons at its bottom,
// so a line added to one must be added to this sum too.
QRectF BurstSyncedImageCanvas::unavailableStack() const {
  const qreal height = kSymbolSide + DS::Font::lineHeight(titleFont()) + DS::Font::lineHeight(reasonFont()) +
                       DS::Font::lineHeight(nameFont()) + kButtonHeight + 4 * kStackSpacing;
  return {0, (this->height() - height) / 2, qreal(width()), height};
}

void BurstSyncedImageCanvas::paintUnavailable(QPainter& p) {
  const QRectF stack = unavailableStack();
  qreal y = stack.top();
  SymbolRegistry::paint(p, QRectF((width() - kSymbolSide) / 2, y, kSymbolSide, kSymbolSide),
                        QStringLiteral("externaldrive.badge.exclamationmark"), white(0.75));
  y += kSymbolSide + kStackSpacing;
  y += drawLine(p, offlineTitle(), titleFont(), white(0.9), width(), y) + kStackSpacing;
  y += drawLine(p, availability_.text(), reasonFont(), orange(0.9), width(), y) + kStackSpacing;
  drawLine(p, QFileInfo(originalFilePath_).fileName(), nameFont(), white(0.6), width(), y);
}

// Reads availability_, decoded_ and loadFailed_, so it has to run after a change to any of them,
// and on resize.
void BurstSyncedImageCanvas::layoutChildren() {
  const bool resolving = availability_.isResolving();
  const bool waitingForImage = availability_.isAvailable() && !decoded_ && !loadFailed_;
  spinner_->setVisible(resolving || waitingForImage);
  // While resolving, the spinner heads a stack whose two text lines paintResolving() draws beneath
  // it; the height here must match that drawing. Otherwise the spinner stands alone in the centre.
  if (resolving) {
    const qreal stack = kSpinnerSide + 2 * kStackSpacing + DS::Font::lineHeight(waitingFont()) +
                        DS::Font::lineHeight(nameFont());
    spinner_->move(int((width() - kSpinnerSide) / 2), int((height() - stack) / 2));
  } else {
    spinner_->move(int((width() - kSpinnerSide) / 2), int((height() - kSpinnerSide) / 2));
  }
  const bool offline = availability_.kind() == BurstMediaAvailability::Kind::unavailable;
  skipButton_->setVisible(offline);
  revealButton_->setVisible(offline);
  if (offline) {
    const QSize skip = skipButton_->sizeHint();
    const QSize reveal = revealButton_->sizeHint();
    // Both buttons are centred as one row: widths of 80 and 120 make 208 with the gap, so in a
    // 520-wide pane they start at 156 and 244.
    const qreal rowWidth = skip.width() + kButtonSpacing + reveal.width();
    const int top = int(unavailableStack().bottom() - kButtonHeight);
    const int left = int((width() - rowWidth) / 2);
    skipButton_->setGeometry(left, top, skip.width(), skip.height());
    revealButton_->setGeometry(int(left + skip.width() + kButtonSpacing), top, reveal.width(), reveal.height());
  }
}

void BurstSyncedImageCanvas::resizeEvent(QResizeEvent* event) {
  layoutChildren();
  QWidget::resizeEvent(event);
}

void BurstSyncedImageCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // A press position without a drag focus means pressed but not yet panning.
  pressPosition_ = event->position();
  dragStartFocus_.reset();
}

void BurstSyncedImageCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!pressPosition_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  const QPointF translation = event->position() - *pressPosition_;
  // The threshold applies only until panning begins; after that, moving back close to the press
  // point still pans.
  if (!dragStartFocus_ && std::hypot(translation.x(), translation.y()) < kDragMinimumDistance) return;
  // At fit there is nothing to pan.
  if (viewport_.zoomScale <= kDragZoom) return;
  // The focus is frozen here because the translation counts from the press. Applying that whole
  // distance to a focus already moved would add earlier steps again.
  if (!dragStartFocus_) dragStartFocus_ = viewport_.normalizedFocus;
  emit focusRequested(Z::updatedNormalizedFocus(*dragStartFocus_, QSizeF(translation.x(), translation.y()),
                                                viewport_.zoomScale, decodedPixelSize(), size()));
}

// At fit a drag never sets dragStartFocus_, so the distance is measured here as well; a pan that
// returned to its start is ruled out by dragStartFocus_ instead.
void BurstSyncedImageCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // A press that moved less than a drag is a click.
  const bool click = pressPosition_ && !dragStartFocus_ &&
                     std::hypot(event->position().x() - pressPosition_->x(), event->position().y() - pressPosition_->y()) <
                         kDragMinimumDistance;
  pressPosition_.reset();
  dragStartFocus_.reset();
  if (click) emit clicked();
}

// Qt delivers the second press as this event rather than mousePressEvent(), so pressPosition_
// stays empty and the following release emits no second clicked(). The first click has already
// been reported.
void BurstSyncedImageCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  emit toggleOneToOneRequested(decodedPixelSize());
}

void BurstSyncedImageCanvas::wheelEvent(QWheelEvent* event) {
  // Ctrl and the wheel zoom, as a pinch does: four notches double or halve the zoom.
  if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) return QWidget::wheelEvent(event);
  // One notch is 120 units, and finer devices send fractions: 60 gives half a notch and a factor
  // of 2^(1/8), about 1.09. The zoom asked for is not limited here.
  const double notches = event->angleDelta().y() / 120.0;
  emit zoomRequested(viewport_.zoomScale * std::exp2(notches / 4), decodedPixelSize());
  event->accept();
}

bool BurstSyncedImageCanvas::event(QEvent* event) {
  // The base class dispatches all other events, including those for the paint, mouse and wheel
  // handlers above.
  if (event->type() != QEvent::NativeGesture) return QWidget::event(event);
  const auto* gesture = static_cast<QNativeGestureEvent*>(event);
  switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
    case Qt::EndNativeGesture:
      // Reset at both ends, so a pinch whose end never arrived leaves nothing behind for the next.
      pinchMagnification_ = 1;
      pinchStartZoom_.reset();
      break;
    case Qt::ZoomNativeGesture:
      // The pinch counts from its start, not from the zoom its earlier steps asked for.
      pinchMagnification_ *= 1 + gesture->value();
      if (!pinchStartZoom_) {
        // Small steps are held back but stay in the product, so a slow pinch adds up: two steps of
        // 0.006 make about 1.012 and pass the 0.01 limit.
        if (std::abs(pinchMagnification_ - 1) < kPinchMinimumChange) break;
        pinchStartZoom_ = viewport_.zoomScale;
      }
      // From zoom 2, two steps of 0.1 ask for 2.2 and then 2.42, whatever viewport_ has become in
      // between.
      emit zoomRequested(*pinchStartZoom_ * pinchMagnification_, decodedPixelSize());
      break;
    default:
      return QWidget::event(event);
  }
  return true;
}
