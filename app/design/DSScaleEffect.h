#pragma once

#include <QGraphicsEffect>

// Draws a widget (with its children) scaled about its centre, as a hovered card grows; the
// widget keeps its place in the layout and its hit area.
class DSScaleEffect : public QGraphicsEffect {
  Q_OBJECT
 public:
  explicit DSScaleEffect(QObject* parent = nullptr);

  qreal scale() const { return scale_; }
  void setScale(qreal scale);

  QRectF boundingRectFor(const QRectF& sourceRect) const override;

 protected:
  void draw(QPainter* painter) override;

 private:
  qreal scale_ = 1.0;
};
