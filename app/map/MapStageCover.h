#pragma once

#include <QVariantAnimation>
#include <QWidget>

// Something laid over the whole map stage with an opacity of its own that fades in and out:
// the curtain and the stills. Clicks go through it.
class MapStageCover : public QWidget {
  Q_OBJECT
 public:
  double opacity() const { return opacity_; }
  // At once, stopping a fade under way.
  void setOpacity(double opacity);
  // To `opacity` over `ms` milliseconds, easing out.
  void fadeTo(double opacity, int ms);
  bool isFading() const { return fade_.state() == QAbstractAnimation::Running; }

 protected:
  explicit MapStageCover(QWidget* parent);
  void stopFading() { fade_.stop(); }
  // After every change of the opacity: show, hide and repaint as the cover needs.
  virtual void opacityApplied() = 0;

 private:
  void apply(double opacity);

  double opacity_ = 0;
  QVariantAnimation fade_;
};
