/*
 * Shows a photo at a chosen zoom with scroll bars and draws a floating bar of zoom controls over
 * it. The buttons, double-click, pinch and Ctrl+wheel all end in setZoom(), which updates the
 * scroll ranges and sets the bars from the centre of the view. The size on screen derives from
 * pixelSize_, zoom_ and the device pixel ratio, not from the image's own size, so a small preview
 * and the full photo take up the same area. Painting also rebuilds hud_, the map that mouse
 * releases are tested against.
 */
#include "CullPixelCanvas.h"

#include "CullPainting.h"
#include "CullSignalDisplays.h"

#include "design/DS.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// A 6000x4000 photo on a screen with ratio 2 covers 3000x2000 logical pixels. The lower bound of 1
// keeps fitScale() from dividing by zero for an empty size.
QSizeF CullPixelCanvas::oneToOneSize(const QSize& pixels, qreal devicePixelRatio) {
  const qreal s = devicePixelRatio > 0 ? devicePixelRatio : 2;
  return QSizeF(std::max(pixels.width() / s, 1.0), std::max(pixels.height() / s, 1.0));
}

// The tighter side decides: 3000x2000 in a 1200x1000 canvas gives min(0.5, 0.4) = 0.4.
qreal CullPixelCanvas::fitScale(const QSizeF& canvas, const QSizeF& oneToOne) {
  return std::min(canvas.height() / oneToOne.height(), canvas.width() / oneToOne.width());
}

// Steps are coarse above 1 and fine at or below it: 1.5 goes to 1, then to 0.9, and no step goes
// under kMinZoom.
qreal CullPixelCanvas::zoomOut(qreal zoom) {
  return zoom > 1 ? std::max(zoom - 0.5, kMinZoom) : std::max(zoom - 0.1, kMinZoom);
}

// Anything below 1 jumps straight to 1, so 0.4 goes to 1 and then to 1.5, up to kMaxZoom.
qreal CullPixelCanvas::zoomIn(qreal zoom) { return zoom < 1 ? 1.0 : std::min(zoom + 0.5, kMaxZoom); }

// The margin of 0.02 lets a zoom that is practically at the fit count as fitted. With a fit of
// 0.4, zoom 1 goes to 0.4 and zoom 0.41 goes to 1.
qreal CullPixelCanvas::afterDoubleClick(qreal zoom, qreal fit) {
  return fit + 0.02 < zoom ? std::max(fit, kMinZoom) : 1.0;
}

qreal CullPixelCanvas::pinched(qreal magnification, qreal base) {
  return std::clamp(magnification * base, kMinZoom, kMaxZoom);
}

QString CullPixelCanvas::percentText(qreal zoom) {
  return QString::number(static_cast<long long>(std::llround(zoom * 100))) + QLatin1Char('%');
}

CullPixelCanvas::CullPixelCanvas(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::NoFocus);
  viewport()->setFocusPolicy(Qt::NoFocus);
  horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
  verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::NoFrame);
  // Thin light bars over the black canvas, not the light system ones.
  setStyleSheet(QStringLiteral(
      "QScrollBar{background:transparent;border:none;margin:0;}"
      "QScrollBar:vertical{width:9px;}QScrollBar:horizontal{height:9px;}"
      "QScrollBar::handle{background:rgba(255,255,255,0.32);border-radius:3px;margin:2px;min-width:28px;min-height:28px;}"
      "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;border:none;background:none;}"
      "QScrollBar::add-page,QScrollBar::sub-page{background:none;}"));
  viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
  viewport()->grabGesture(Qt::PinchGesture);
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Window, Qt::black);
  viewport()->setPalette(palette);
  viewport()->setAutoFillBackground(true);
}

qreal CullPixelCanvas::devicePixelRatio() const { return viewport()->devicePixelRatioF(); }

void CullPixelCanvas::setImage(const QImage& image, const QSize& pixelSize) {
  image_ = image;
  pixelSize_ = pixelSize;
  detail_ = QImage();
  detailRect_ = QRect();
  zoom_ = 1;
  measureFit();
  gestureBase_ = zoom_;
  // The ranges must match the new photo before the values are set below, since a scroll bar bounds
  // its value to its range.
  updateScrollBars();
  // Each photo opens at its centre.
  horizontalScrollBar()->setValue((horizontalScrollBar()->maximum() + horizontalScrollBar()->minimum()) / 2);
  verticalScrollBar()->setValue((verticalScrollBar()->maximum() + verticalScrollBar()->minimum()) / 2);
  viewport()->update();
  emit zoomChanged(zoom_);
}

void CullPixelCanvas::setDetail(const QImage& detail, const QRect& where) {
  detail_ = detail;
  detailRect_ = detail.isNull() ? QRect() : where;
  viewport()->update();
}

// Zoom, scroll ranges and place can stay as they are because displaySize() depends on pixelSize_,
// which does not change here.
void CullPixelCanvas::setSharperImage(const QImage& image) {
  image_ = image;
  detail_ = QImage();
  detailRect_ = QRect();
  viewport()->update();
}

void CullPixelCanvas::setPreviewBadge(bool shown) {
  previewBadge_ = shown;
  viewport()->update();
}

QSizeF CullPixelCanvas::displaySize() const { return oneToOneSize(pixelSize_, devicePixelRatio()) * zoom_; }

// Ignores NaN, infinity, zero and negative factors but does not hold the rest between kMinZoom and
// kMaxZoom. The fit button can therefore go beyond kMaxZoom for a tiny photo.
void CullPixelCanvas::setZoom(qreal zoom) {
  if (!std::isfinite(zoom) || zoom <= 0) return;
  // Keep the point at the centre of the view where it is.
  const QSizeF before = displaySize();
  const QPointF centre(horizontalScrollBar()->value() + viewport()->width() / 2.0,
                       verticalScrollBar()->value() + viewport()->height() / 2.0);
  // The centre is kept as a fraction of the image. With an image 3000 wide, a view 1000 wide and
  // the bar at 1000, the centre is 1500 or 0.5; at double the zoom the bar goes to 0.5 * 6000 -
  // 500 = 2500.
  const qreal fx = before.width() > 0 ? centre.x() / std::max(before.width(), 1.0) : 0.5;
  const qreal fy = before.height() > 0 ? centre.y() / std::max(before.height(), 1.0) : 0.5;
  zoom_ = zoom;
  updateScrollBars();
  const QSizeF after = displaySize();
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(fx * after.width() - viewport()->width() / 2.0)));
  verticalScrollBar()->setValue(static_cast<int>(std::lround(fy * after.height() - viewport()->height() / 2.0)));
  viewport()->update();
  emit zoomChanged(zoom_);
}

void CullPixelCanvas::measureFit() {
  if (pixelSize_.isEmpty() && image_.isNull()) return;
  fit_ = std::max(fitScale(viewport()->size(), oneToOneSize(pixelSize_, devicePixelRatio())), kMinZoom);
}

void CullPixelCanvas::updateScrollBars() {
  const QSizeF size = displaySize();
  const int w = static_cast<int>(std::ceil(size.width()));
  const int h = static_cast<int>(std::ceil(size.height()));
  horizontalScrollBar()->setRange(0, std::max(w - viewport()->width(), 0));
  verticalScrollBar()->setRange(0, std::max(h - viewport()->height(), 0));
  horizontalScrollBar()->setPageStep(viewport()->width());
  verticalScrollBar()->setPageStep(viewport()->height());
}

QRectF CullPixelCanvas::imageRect() const {
  const QSizeF size = displaySize();
  const qreal dpr = devicePixelRatio();
  // Smaller than the view: centred; larger: placed by the scroll bars. Snapped to device pixels.
  qreal x = size.width() < viewport()->width() ? (viewport()->width() - size.width()) / 2 : -horizontalScrollBar()->value();
  qreal y = size.height() < viewport()->height() ? (viewport()->height() - size.height()) / 2
                                                 : -verticalScrollBar()->value();
  x = std::round(x * dpr) / dpr;
  y = std::round(y * dpr) / dpr;
  return QRectF(QPointF(x, y), size);
}

void CullPixelCanvas::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), Qt::black);
  // Cleared before the early return so that no zoom button stays clickable on an empty canvas.
  hud_.clear();
  if (image_.isNull() && detail_.isNull()) return;
  const QRectF target = imageRect();
  const QRectF view(viewport()->rect());
  // Draws only the part of `image` in view, `image` covering `rect` on screen.
  auto draw = [&](const QImage& image, const QRectF& rect, bool fullResolution) {
    const QRectF visible = rect.intersected(view);
    if (visible.isEmpty() || image.isNull()) return;
    // Image pixels per logical pixel. If 3000 image pixels span 1500 on screen, the factor is 2,
    // and 100 hidden at the left skip the first 200 image pixels.
    const qreal sx = image.width() / rect.width();
    const qreal sy = image.height() / rect.height();
    const QRectF source((visible.left() - rect.left()) * sx, (visible.top() - rect.top()) * sy, visible.width() * sx,
                        visible.height() * sy);
    // Pixel-exact at and above 100 %: no smoothing of the photographer's pixels; a smaller
    // stand-in is smoothed, as its pixels are not the photo's.
    p.setRenderHint(QPainter::SmoothPixmapTransform, zoom_ < 1 || !fullResolution);
    p.drawImage(visible, image, source);
  };
  draw(image_, target, image_.width() >= pixelSize_.width());
  if (!detail_.isNull() && !pixelSize_.isEmpty()) {
    // Logical pixels per photo pixel, used to place the detail: at 0.5, with the photo's left edge
    // at -200, a detail from x 1000 starts at 300.
    const qreal kx = target.width() / pixelSize_.width();
    const qreal ky = target.height() / pixelSize_.height();
    draw(detail_, QRectF(target.left() + detailRect_.x() * kx, target.top() + detailRect_.y() * ky,
                         detailRect_.width() * kx, detailRect_.height() * ky),
         true);
  }
  paintHud(p);
}

void CullPixelCanvas::paintHud(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  const QFont pct = DS::Font::system(11, QFont::DemiBold, DS::Font::Design::Monospaced);
  const QFont fitFont = DS::Font::system(9.5, QFont::Medium);
  const QFont oneFont = DS::Font::system(9.5, QFont::DemiBold);
  const QFont badgeFont = DS::Font::system(8.5, QFont::DemiBold);
  const QString badge = QStringLiteral("非原图");
  // The paddings, control widths and gaps in drawing order, 231 in all without the badge. The
  // steps of x below use the same numbers, so a change to one needs the other.
  qreal width = 10 + 30 + 6 + 46 + 6 + 30 + 6 + 5 + 6 + 38 + 6 + 32 + 10;
  if (previewBadge_) width += 6 + cullpaint::textWidth(badgeFont, badge) + 1;
  const QRectF bar(viewport()->width() / 2.0 - width / 2, viewport()->height() - 16 - 36, width, 36);
  cullpaint::capsule(p, bar, QColor::fromRgbF(0, 0, 0, 0.62), QColor::fromRgbF(1, 1, 1, 0.14), 0.8);
  const QColor ink = QColor::fromRgbF(1, 1, 1, 0.9);
  const qreal cy = bar.center().y();
  qreal x = bar.left() + 10;
  auto add = [&](const QString& id, qreal w, std::function<void()> action, const QString& tip = {}) {
    hud_.add(id, QRectF(x, cy - 14, w, 28), std::move(action), tip);
    x += w + 6;
  };
  cullpaint::symbol(p, QPointF(x + 15, cy), 11, QStringLiteral("minus"), ink);
  add(QStringLiteral("minus"), 30, [this] { setZoom(zoomOut(zoom_)); });
  cullpaint::text(p, QRectF(x, cy - 14, 46, 28), percentText(zoom_), pct, QColor::fromRgbF(1, 1, 1, 0.94), Qt::AlignCenter);
  x += 46 + 6;
  cullpaint::symbol(p, QPointF(x + 15, cy), 11, QStringLiteral("plus"), ink);
  add(QStringLiteral("plus"), 30, [this] { setZoom(zoomIn(zoom_)); });
  p.fillRect(QRectF(x + 2, cy - 8, 1, 16), QColor::fromRgbF(1, 1, 1, 0.18));
  x += 5 + 6;
  cullpaint::text(p, QRectF(x, cy - 13, 38, 26), QStringLiteral("适合"), fitFont, ink, Qt::AlignCenter);
  add(QStringLiteral("fit"), 38, [this] { setZoom(std::max(fit_, kMinZoom)); }, QStringLiteral("让整张照片适合窗口"));
  cullpaint::text(p, QRectF(x, cy - 13, 32, 26), QStringLiteral("1:1"), oneFont, cullcolor::orange().resolve(true),
                  Qt::AlignCenter);
  add(QStringLiteral("oneToOne"), 32, [this] { setZoom(1); }, QStringLiteral("回到 1 图像像素 = 1 屏幕像素"));
  if (previewBadge_) {
    cullpaint::text(p, QRectF(x, cy - 13, bar.right() - 10 - x, 26), badge, badgeFont, cullcolor::yellow().resolve(true));
  }
}

void CullPixelCanvas::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  measureFit();
  updateScrollBars();
}

// Repaints everything instead of shifting the pixels, because the zoom bar stays put while the
// photo moves.
void CullPixelCanvas::scrollContentsBy(int, int) { viewport()->update(); }

void CullPixelCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || (image_.isNull() && detail_.isNull())) return;
  // Two quick clicks on a zoom button also arrive as a double-click; they must not switch between
  // fit and 1:1 as well.
  if (hud_.at(event->position())) return;
  setZoom(afterDoubleClick(zoom_, fit_));
}

void CullPixelCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) hud_.click(event->position());
}

void CullPixelCanvas::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    // Ctrl+wheel is this desktop's pinch: each notch multiplies the zoom.
    const qreal steps = event->angleDelta().y() / 120.0;
    setZoom(pinched(std::pow(1.15, steps), zoom_));
    gestureBase_ = zoom_;
    event->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}

bool CullPixelCanvas::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    switch (gesture->gestureType()) {
      case Qt::BeginNativeGesture:
        pinchMagnification_ = 1;
        return true;
      case Qt::ZoomNativeGesture:
        // Each event brings only the change since the last one, so 0.1 twice gives 1.1 * 1.1 =
        // 1.21. The product is applied to gestureBase_, which pinch steps leave alone until the
        // gesture ends; using zoom_ here would count earlier steps again.
        pinchMagnification_ *= 1 + gesture->value();
        setZoom(pinched(pinchMagnification_, gestureBase_));
        return true;
      case Qt::EndNativeGesture:
        gestureBase_ = zoom_;
        return true;
      default:
        break;
    }
  }
  return QAbstractScrollArea::viewportEvent(event);
}
