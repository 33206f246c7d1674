#pragma once

#include "GalleryHoverMagnificationSpring.h"

#include <QGraphicsEffect>

// Draws a widget swollen and lifted by a hover magnification, springing from the magnification
// it shows to the new one. It also carries the widget's opacity, since a widget holds only
// one effect.
class GalleryHoverMagnificationEffect : public QGraphicsEffect {
  Q_OBJECT
 public:
  explicit GalleryHoverMagnificationEffect(QObject* parent = nullptr);

  // Without animation (or with reduced motion) the widget jumps to the new magnification.
  void setMagnification(const GalleryHoverMagnification& target, bool animated = true);
  const GalleryHoverMagnification& target() const { return magnification_.target(); }
  qreal scale() const { return magnification_.scale(); }
  qreal lift() const { return magnification_.lift(); }
  bool isAnimating() const { return magnification_.isAnimating(); }
  qreal opacity() const { return opacity_; }
  void setOpacity(qreal opacity);

  QRectF boundingRectFor(const QRectF& rect) const override;

 protected:
  void draw(QPainter* painter) override;

 private:
  void changed();

  GalleryHoverMagnificationSpring magnification_;
  qreal opacity_ = 1;
};
