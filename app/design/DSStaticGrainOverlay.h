#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

// A fixed, tiled grey-noise texture blended over a backdrop for a filmic grain. The texture
// is the same on every run; the overlay never takes a click.
class DSStaticGrainOverlay : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSide = 128;

  explicit DSStaticGrainOverlay(qreal opacity = 0.032, QWidget* parent = nullptr);

  qreal grainOpacity() const { return opacity_; }
  // The 128 × 128 texture, made once per process.
  static const QImage& grainImage();
  // Grey levels from a 64-bit linear congruential generator seeded with the golden ratio.
  static QImage generateGrain();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal opacity_;
  QPixmap tile_;
  qreal tileOpacity_ = -1;
};
