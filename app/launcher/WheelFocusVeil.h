#pragma once

#include "AppWheelTheme.h"

#include <QImage>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

// The veil the app wheel lays over the grid while its card is shown: a blurred, darkened copy
// of what lies below, with one rounded hole left clear over the photo's cell. Widgets cannot
// blur what is behind them, so while it shows the veil takes a small snapshot of what lies
// below from its owner several times a second and blurs it, keeping up with what changes
// there (thumbnails that load, a selection that moves).
class WheelFocusVeil : public QWidget {
  Q_OBJECT
 public:
  explicit WheelFocusVeil(QWidget* parent = nullptr);

  static constexpr int kRefreshMs = 150;
  static constexpr qreal kSnapshotScale = 0.25;
  static constexpr double kBlurSigma = 5;  // at the snapshot's scale
  // Draws what lies below the veil at a scale; null when there is nothing.
  using SnapshotSource = std::function<QImage(qreal scale)>;
  void setSnapshotSource(SnapshotSource source);
  // Takes and blurs a snapshot now.
  void refreshBackdrop();
  // What lies below the veil, in the veil's size; blurred here.
  void setBackdrop(const QImage& snapshot);
  int backdropRefreshes() const { return refreshes_; }
  // Whether the backdrop is taken again at intervals (while shown with a source).
  bool refreshesBackdrop() const { return refresh_.isActive(); }
  bool isFading() const { return fade_.state() == QAbstractAnimation::Running; }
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
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  AppWheelTheme theme_{AppWheelTheme::Variant::dark};
  QRectF hole_;
  QImage blurred_;
  qreal alpha_ = 0;
  QVariantAnimation fade_;
  SnapshotSource source_;
  QTimer refresh_;
  int refreshes_ = 0;
  bool refreshing_ = false;
};
