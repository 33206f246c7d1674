#pragma once

#include <QGraphicsEffect>

// Draws a widget faded and scaled about its centre, without touching its layout or its
// children's geometry: for entrances and exits that grow or shrink a little.
class DSScaleFadeEffect : public QGraphicsEffect {
  Q_OBJECT
 public:
  explicit DSScaleFadeEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}
  qreal opacity() const { return opacity_; }
  qreal scale() const { return scale_; }
  void setOpacity(qreal opacity);
  void setScale(qreal scale);

 protected:
  void draw(QPainter* painter) override;

 private:
  qreal opacity_ = 1;
  qreal scale_ = 1;
};
