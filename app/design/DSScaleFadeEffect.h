#pragma once

#include <QGraphicsEffect>

// Draws a widget faded, scaled about its centre and moved, without touching its layout or its
// children's geometry: for entrances and exits that grow, shrink or rise a little, and for a
// card that grows under the pointer with everything on it.
class DSScaleFadeEffect : public QGraphicsEffect {
  Q_OBJECT
 public:
  explicit DSScaleFadeEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}
  qreal opacity() const { return opacity_; }
  qreal scale() const { return scale_; }
  QPointF offset() const { return offset_; }
  void setOpacity(qreal opacity);
  void setScale(qreal scale);
  void setOffset(QPointF offset);

  QRectF boundingRectFor(const QRectF& rect) const override;

 protected:
  void draw(QPainter* painter) override;

 private:
  qreal opacity_ = 1;
  qreal scale_ = 1;
  QPointF offset_;
};
