#pragma once

#include <QVariantAnimation>
#include <QWidget>

// The guide's six step dots: the current step a wide accent capsule, the others small grey
// ones; a click asks for that step. The change of step eases over 0.16 s.
class OnboardingStepDots : public QWidget {
  Q_OBJECT
 public:
  explicit OnboardingStepDots(QWidget* parent = nullptr);

  int current() const { return current_; }
  void setCurrent(int page, bool animated);
  bool isAnimating() const { return animation_.state() == QAbstractAnimation::Running; }
  // Where dot `index` is drawn now.
  QRectF dotRect(int index) const;
  QSize sizeHint() const override;

 signals:
  void dotClicked(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  qreal widthOf(int index) const;

  int current_ = 0;
  int previous_ = 0;
  qreal progress_ = 1;
  QVariantAnimation animation_;
};
