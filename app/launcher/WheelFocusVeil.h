#pragma once

#include "AppWheelTheme.h"

#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

// The veil the app wheel lays over the grid while its card is shown: a blurred, darkened copy
// of what lies below, with one rounded hole left clear over the photo's cell. Widgets cannot
// blur what is behind them, so the owner hands the veil a snapshot of the grid when the
// wheel opens (the wheel closes when the grid scrolls).
class WheelFocusVeil : public QWidget {
  Q_OBJECT
 public:
  explicit WheelFocusVeil(QWidget* parent = nullptr);

  // What lies below the veil, in the veil's size; blurred once here.
  void setBackdrop(const QImage& snapshot);
  const QImage& blurredBackdrop() const { return blurred_; }
  // The clear area, in the veil's coordinates; an unusable rectangle leaves no hole.
  void setHoleRect(const QRectF& rect);
  QRectF holeRect() const { return hole_; }
  // Sets the theme; animated, the veil also fades to the theme's opacity over 0.2 s.
  void apply(const AppWheelTheme& theme, bool animated);
  const AppWheelTheme& theme() const { return theme_; }
  qreal targetAlpha() const { return theme_.veilTargetAlpha(); }
  // The veil's own opacity, 0 when hidden.
  qreal alpha() const { return alpha_; }
  void setAlpha(qreal alpha);

  // Finite, positive in size and not null.
  static bool canDraw(const QRectF& rect);
  static qreal holeRadius(const QRectF& hole) { return std::min({17.0, hole.width() / 2, hole.height() / 2}); }
  // How strongly the blurred copy shows: 0.58 dark, 0.46 light.
  static qreal blurAlpha(const AppWheelTheme& theme) { return theme.isDark() ? 0.58 : 0.46; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppWheelTheme theme_{AppWheelTheme::Variant::dark};
  QRectF hole_;
  QImage blurred_;
  qreal alpha_ = 0;
  QVariantAnimation fade_;
};
