#pragma once

#include "GalleryHoverMagnification.h"

#include <QGraphicsEffect>

class DSSpringValue;

// Draws a widget swollen and lifted by a hover magnification, springing from the magnification
// it shows to the new one. It also carries the widget's opacity, since a widget holds only
// one effect.
class GalleryHoverMagnificationEffect : public QGraphicsEffect {
  Q_OBJECT
 public:
  explicit GalleryHoverMagnificationEffect(QObject* parent = nullptr);

  // Without animation (or with reduced motion) the widget jumps to the new magnification.
  void setMagnification(const GalleryHoverMagnification& target, bool animated = true);
  const GalleryHoverMagnification& target() const { return target_; }
  qreal scale() const;
  qreal lift() const;
  bool isAnimating() const;
  qreal opacity() const { return opacity_; }
  void setOpacity(qreal opacity);

  QRectF boundingRectFor(const QRectF& rect) const override;

 protected:
  void draw(QPainter* painter) override;

 private:
  void changed();

  GalleryHoverMagnification target_;
  DSSpringValue* scale_;
  DSSpringValue* lift_;
  qreal opacity_ = 1;
};
