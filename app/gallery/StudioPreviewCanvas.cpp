/*
 * Paints one of four states, chosen afresh by content() from the images and flags the setters
 * store. Setters just record a value and ask for a repaint; paintEvent then draws the comparison,
 * the single picture, the spinner or the failure hint. Zoom is kept twice: zoomScale_ is the
 * target that decides panning and toggling, while shownZoom_ follows the animation and is what
 * gets painted. Mouse events move either the split handle or the pan, depending on the state at
 * the press.
 */
#include "StudioPreviewCanvas.h"

#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSAnimation.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

const QColor kGround = QColor::fromRgbF(0.055f, 0.055f, 0.062f);

QColor white(qreal opacity) { return QColor(255, 255, 255, int(opacity * 255)); }

}  // namespace

StudioPreviewCanvas::StudioPreviewCanvas(QWidget* parent) : QWidget(parent) {
  // Qt does not clear the background under this attribute, so paintEvent has to fill the whole
  // area first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(false);
  connect(&zoomAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    shownZoom_ = v.toReal();
    update();
  });
  DSActivitySpinner::configure(spin_);
  connect(&spin_, &QVariantAnimation::valueChanged, this, [this] {
    // The spinner can keep running while a picture is already shown, and its ticks then cost no
    // repaint.
    if (content() == Content::Loading) update();
  });
}

void StudioPreviewCanvas::setImages(QImage jpg, QImage raw) {
  // The key stays the same for an image sharing the same pixels, so setting it again keeps the
  // scaled copy. drawFitted checks just the size of that copy, so a new picture of equal size
  // would show the old one without this reset. The keys must be compared before the moves below.
  if (jpg.cacheKey() != jpg_.cacheKey()) jpgFitted_ = {};
  if (raw.cacheKey() != raw_.cacheKey()) rawFitted_ = {};
  jpg_ = std::move(jpg);
  raw_ = std::move(raw);
  update();
}

void StudioPreviewCanvas::setShowingRaw(bool showingRaw) {
  if (showingRaw_ == showingRaw) return;
  showingRaw_ = showingRaw;
  update();
}

void StudioPreviewCanvas::setComparingRaw(bool comparing) {
  if (comparing_ == comparing) return;
  comparing_ = comparing;
  update();
}

void StudioPreviewCanvas::setLoading(bool loading) {
  if (loading_ == loading) return;
  loading_ = loading;
  if (loading_) {
    spin_.start();
  } else {
    spin_.stop();
  }
  update();
}

void StudioPreviewCanvas::setFailureHint(const QString& hint) {
  if (hint_ == hint) return;
  hint_ = hint;
  update();
}

void StudioPreviewCanvas::setUsesFallback(bool fallback) {
  if (fallback_ == fallback) return;
  fallback_ = fallback;
  update();
}

void StudioPreviewCanvas::setZoomScale(qreal scale, bool animated) {
  applyZoom(scale, animated, DSAnimation::spring(0.22, 0.85).durationMs());
}

void StudioPreviewCanvas::applyZoom(qreal scale, bool animated, int durationMs) {
  if (scale <= kPanThreshold) {
    // Back at fit, by any hand: the pan starts over.
    pan_ = {};
    dragStart_ = {};
  }
  // Leaves a running animation towards the same target alone. The pan cleared above needs no
  // repaint here, because paintEvent ignores the pan at such a scale.
  if (qFuzzyCompare(scale, zoomScale_)) return;
  zoomScale_ = scale;
  zoomAnimation_.stop();
  // A hidden canvas jumps straight to the target, as there is nobody to see the movement.
  if (!animated || !isVisible()) {
    shownZoom_ = scale;
    update();
    return;
  }
  // Starting from the painted zoom, not the old target, keeps the picture from jumping when a new
  // scale arrives midway.
  zoomAnimation_.setStartValue(shownZoom_);
  zoomAnimation_.setEndValue(scale);
  zoomAnimation_.setDuration(durationMs);
  zoomAnimation_.setEasingCurve(DSAnimation::spring(0.22, 0.85).easing());
  zoomAnimation_.start();
}

StudioPreviewCanvas::Content StudioPreviewCanvas::content() const {
  // The order matters: comparing needs both images and otherwise falls back to a single one, and a
  // picture already there wins over the spinner while a better one loads.
  if (comparing_ && !jpg_.isNull() && !raw_.isNull()) return Content::Comparison;
  if (!shownImage().isNull()) return Content::Single;
  if (loading_) return Content::Loading;
  return Content::Failure;
}

const QImage& StudioPreviewCanvas::shownImage() const { return showingRaw_ && !raw_.isNull() ? raw_ : jpg_; }

QRectF StudioPreviewCanvas::fittedRect(const QSize& size) const {
  if (size.isEmpty() || width() <= 0 || height() <= 0) return {};
  // The smaller ratio makes the whole image fit: 3000 × 2000 in a 900 × 900 canvas gives min(0.3,
  // 0.45) = 0.3, so 900 × 600 placed at (0, 150). Small images are enlarged too.
  const qreal scale = std::min(width() / qreal(size.width()), height() / qreal(size.height()));
  const QSizeF fitted(size.width() * scale, size.height() * scale);
  return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

qreal StudioPreviewCanvas::splitFor(qreal x, qreal width) {
  // Below a width of 1, x is taken as the ratio itself, which avoids dividing by zero. At a width
  // of 1000, x = 20 gives 0.02 and is raised to 0.06.
  const qreal ratio = width >= 1 ? x / width : x;
  return std::clamp(ratio, kMinSplit, kMaxSplit);
}

QRectF StudioPreviewCanvas::handleRect() const {
  const qreal x = width() * split_;
  return {x - 17, height() / 2.0 - 17, 34, 34};
}

QString StudioPreviewCanvas::loadingText() const {
  return showingRaw_ ? QStringLiteral("正在解码 RAW 原片…") : QStringLiteral("正在加载高清图…");
}

void StudioPreviewCanvas::resizeEvent(QResizeEvent*) {
  // drawFitted would replace a copy of the wrong size anyway; clearing both also frees the one
  // that is not being drawn.
  jpgFitted_ = {};
  rawFitted_ = {};
}

void StudioPreviewCanvas::drawFitted(QPainter& p, const QImage& image, QPixmap& cache, qreal zoom, QPointF pan) {
  const QRectF fitted = fittedRect(image.size());
  if (fitted.isEmpty()) return;
  const qreal dpr = devicePixelRatioF();
  if (qFuzzyCompare(zoom, 1.0) && pan.isNull()) {
    // At fit the scaled copy is made once per image and size, so stepping and repainting
    // stay cheap.
    const QSize device = (fitted.size() * dpr).toSize();
    if (cache.isNull() || cache.size() != device) {
      cache = QPixmap::fromImage(image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
      cache.setDevicePixelRatio(dpr);
    }
    p.drawPixmap(fitted.topLeft(), cache);
    return;
  }
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPointF centre = fitted.center() + pan;
  // Moving before scaling makes the zoom grow from the picture's centre and keeps the pan in
  // widget pixels, so the picture follows the pointer one to one at any zoom.
  p.translate(centre);
  p.scale(zoom, zoom);
  p.drawImage(QRectF(-fitted.width() / 2, -fitted.height() / 2, fitted.width(), fitted.height()), image);
  p.restore();
}

void StudioPreviewCanvas::drawComparison(QPainter& p) {
  const qreal w = width(), h = height();
  const qreal x = w * split_;
  // The JPEG is drawn whole and the RAW goes over it, clipped to the right of the divider. Both
  // are drawn at fit without pan, whatever the current zoom, so both use their scaled copies.
  drawFitted(p, jpg_, jpgFitted_, 1, {});
  p.save();
  p.setClipRect(QRectF(x, 0, std::max(w - x, 0.0), h));
  drawFitted(p, raw_, rawFitted_, 1, {});
  p.restore();
  // Divider with its shadow.
  p.fillRect(QRectF(x - 2.75, 0, 5.5, h), QColor(0, 0, 0, 40));
  p.fillRect(QRectF(x - 0.75, 0, 1.5, h), white(0.88));
  // Handle.
  const QRectF handle = handleRect();
  DSSurface::glassCircle(DynamicColor::fixed(QColor(0, 0, 0, int(0.35 * 255)))).paint(p, handle);
  const QColor ink = Qt::white;
  SymbolRegistry::paint(p, QRectF(handle.center().x() - 10, handle.center().y() - 4.5, 9, 9), QStringLiteral("chevron.left"), ink);
  SymbolRegistry::paint(p, QRectF(handle.center().x() + 1, handle.center().y() - 4.5, 9, 9), QStringLiteral("chevron.right"), ink);
  // Labels.
  const QFont font = DS::Font::system(10, QFont::Bold, DS::Font::Design::Monospaced);
  p.setFont(font);
  const auto label = [&](const QString& text, bool trailing, const DynamicColor& tint) {
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text) + 20;
    const QRectF r(trailing ? w - 14 - textWidth : 14, 14, textWidth, 24);
    DSSurface::glassCapsule(tint, false).paint(p, r);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, text);
  };
  label(QStringLiteral("JPG"), false, DynamicColor::fixed(QColor(0, 0, 0, int(0.38 * 255))));
  label(QStringLiteral("RAW 原片"), true, DS::Color::accent.withOpacity(0.65));
}

void StudioPreviewCanvas::drawCentred(QPainter& p) {
  const QRectF area = rect();
  if (content() == Content::Loading) {
    const QFont font = DS::Font::system(11, QFont::Medium);
    // Spinner 20, gap 10 and one line of text are centred as a block, which is why the text starts
    // 30 below the top.
    const qreal total = 20 + 10 + DS::Font::lineHeight(font);
    const qreal top = area.center().y() - total / 2;
    DSActivitySpinner::paint(p, QRectF(area.center().x() - 10, top, 20, 20), white(0.7), spin_.currentValue().toInt());
    p.setFont(font);
    p.setPen(white(0.55));
    p.drawText(QRectF(0, top + 30, area.width(), DS::Font::lineHeight(font)), Qt::AlignCenter, loadingText());
    return;
  }
  const QFont font = DS::Font::system(11.5);
  const QRectF textArea(28, 0, std::max(0.0, area.width() - 56), area.height());
  // Measured with the same width and wrapping as the drawing below, so that the icon and a hint of
  // several lines are centred together.
  const QRectF bounds = QFontMetricsF(font).boundingRect(textArea, Qt::AlignHCenter | Qt::TextWordWrap, hint_);
  const qreal total = 30 + 8 + bounds.height();
  const qreal top = area.center().y() - total / 2;
  SymbolRegistry::paint(p, QRectF(area.center().x() - 15, top, 30, 30), QStringLiteral("photo.badge.exclamationmark"),
                        white(0.5));
  p.setFont(font);
  p.setPen(white(0.65));
  p.drawText(QRectF(28, top + 38, textArea.width(), bounds.height()), Qt::AlignHCenter | Qt::TextWordWrap, hint_);
}

void StudioPreviewCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), kGround);
  switch (content()) {
    case Content::Comparison:
      drawComparison(p);
      break;
    case Content::Single: {
      // Must match the choice in shownImage, or one picture would be painted from the other's
      // scaled copy.
      const bool raw = showingRaw_ && !raw_.isNull();
      drawFitted(p, shownImage(), raw ? rawFitted_ : jpgFitted_, shownZoom_,
                 zoomScale_ > kPanThreshold ? pan_ : QPointF());
      break;
    }
    case Content::Loading:
    case Content::Failure:
      drawCentred(p);
      break;
  }
  // Painted after the picture, in widget coordinates, so the badge stays in its corner during zoom
  // and pan.
  if (fallback_ && content() == Content::Single) {
    const QFont font = DS::Font::system(9.5, QFont::Medium);
    const QString text = QStringLiteral("缓存预览");
    const QSizeF size(QFontMetricsF(font).horizontalAdvance(text) + 16, DS::Font::lineHeight(font) + 8);
    const QRectF badge(width() - 12 - size.width(), height() - 12 - size.height(), size.width(), size.height());
    QPainterPath capsule;
    capsule.addRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    p.fillPath(capsule, QColor(0, 0, 0, int(0.55 * 255)));
    p.setFont(font);
    p.setPen(white(0.9));
    p.drawText(badge, Qt::AlignCenter, text);
  }
}

void StudioPreviewCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressAt_ = event->position();
  if (content() == Content::Comparison && handleRect().contains(event->position())) {
    // The handle follows from the first movement.
    drag_ = Drag::Split;
    split_ = splitFor(event->position().x(), width());
    update();
    return;
  }
  // A press on a single picture is not yet a pan; mouseMoveEvent decides that once the pointer has
  // gone far enough.
  drag_ = content() == Content::Single ? Drag::Pending : Drag::None;
}

void StudioPreviewCanvas::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  if (drag_ == Drag::Split) {
    split_ = splitFor(at.x(), width());
    update();
    return;
  }
  // The distance is the sum of both axes: 6 across and 4 down reach the minimum of 10.
  if (drag_ == Drag::Pending && (at - pressAt_).manhattanLength() >= kDragMinimum) drag_ = Drag::Pan;
  if (drag_ == Drag::Pan && zoomScale_ > kPanThreshold) {
    // Worked out from the press point each time rather than added up, so rounding or skipped move
    // events cannot make the picture drift.
    pan_ = dragStart_ + (at - pressAt_);
    update();
  }
}

void StudioPreviewCanvas::mouseReleaseEvent(QMouseEvent* event) {
  // The next drag continues from where this one left the picture.
  if (drag_ == Drag::Pan) dragStart_ = pan_;
  drag_ = Drag::None;
  QWidget::mouseReleaseEvent(event);
}

void StudioPreviewCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || content() != Content::Single) return;
  // Uses the target zoom, so a double-click during the animation turns it round.
  const qreal next = zoomScale_ > kToggleThreshold ? 1.0 : 2.0;
  if (next <= kPanThreshold) {
    pan_ = {};
    dragStart_ = {};
  }
  // Applied before the signal: an owner that answers with setZoomScale of the same value hits the
  // early return in applyZoom and leaves this animation running.
  applyZoom(next, true, DSAnimation::spring(0.3, 0.84).durationMs());
  emit zoomScaleChanged(next);
}
