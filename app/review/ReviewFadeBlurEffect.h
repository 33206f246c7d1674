#pragma once

#include <QGraphicsBlurEffect>

// A blur that also fades: a widget takes one graphics effect only, and the day grid both
// un-blurs and fades in while it is revealed.
class ReviewFadeBlurEffect : public QGraphicsBlurEffect {
  Q_OBJECT
 public:
  explicit ReviewFadeBlurEffect(QObject* parent = nullptr);
  qreal opacity() const { return opacity_; }
  void setOpacity(qreal opacity);

 protected:
  void draw(QPainter* painter) override;

 private:
  qreal opacity_ = 1;
};
