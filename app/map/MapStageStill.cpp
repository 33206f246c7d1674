/*
 * Keeps one picture with its credit and paints both in a rounded shape over the stage. setImage
 * ends in opacityApplied, which derives visibility from picture and opacity together and requests
 * the repaint.
 */
#include "MapStageStill.h"

#include "design/Appearance.h"
#include "mapcanvas/MapCredit.h"

#include <QPainter>
#include <QPainterPath>

MapStageStill::MapStageStill(const QString& name, QWidget* parent) : MapStageCover(parent) { setObjectName(name); }

void MapStageStill::setImage(QImage image, QString credit) {
  image_ = std::move(image);
  // Tests image_, because image has been moved from by now. A null picture drops its credit.
  credit_ = image_.isNull() ? QString() : std::move(credit);
  if (image_.isNull()) stopFading();
  opacityApplied();
}

void MapStageStill::opacityApplied() {
  setVisible(opacity() > 0 && !image_.isNull());
  update();
}

void MapStageStill::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setOpacity(opacity());
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 20, 20);
  p.setClipPath(shape);
  // Filled: the picture covers the stage, its overflow cut off evenly on both sides.
  const QSizeF scaled = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
  // A 1000×500 picture on a 400×400 stage scales to 800×400, so the target starts at x = -200.
  const QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
  p.drawImage(target, image_);
  if (!credit_.isEmpty()) {
    mapcanvas::MapCredit::draw(p, QRectF(rect()).adjusted(8, 8, -8, -8), {credit_}, Appearance::shared().isDark());
  }
}
