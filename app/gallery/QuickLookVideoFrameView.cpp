/*
 * Paints the last image handed to setImage and turns a left-button release into clicked; without
 * an image the black rounded panel remains.
 */
#include "QuickLookVideoFrameView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kRadius = 12;
}

QuickLookVideoFrameView::QuickLookVideoFrameView(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void QuickLookVideoFrameView::setImage(const QImage& image) {
  image_ = image;
  update();
}

void QuickLookVideoFrameView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  // Set before the fill so that the black and the picture are both cut to the corners.
  p.setClipPath(clip);
  p.fillRect(rect(), Qt::black);
  if (image_.isNull()) return;
  const QSizeF fitted = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatio);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height()),
              image_);
}

void QuickLookVideoFrameView::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the view and released outside it does not count as a click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}
