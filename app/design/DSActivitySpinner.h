#pragma once

#include "design/DynamicColor.h"

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QPainter;

// The small indeterminate spinner: twelve spokes fading behind the leading one. As a widget it
// turns only while shown; views that paint their own can draw it with paint().
class DSActivitySpinner : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSpokes = 12;

  DSActivitySpinner(qreal side, QColor ink, QWidget* parent = nullptr);
  // In a design colour, resolved for the appearance in effect at each repaint.
  DSActivitySpinner(qreal side, const DynamicColor& ink, QWidget* parent = nullptr);
  void setInk(const DynamicColor& ink);

  // The spinner in the square centred in `rect`, with spoke `lead` the brightest.
  static void paint(QPainter& painter, const QRectF& rect, const QColor& ink, int lead);
  // An animation that steps the leading spoke round once a second, forever.
  static void configure(QVariantAnimation& animation);
  // Starts or stops such an animation; whether that changed anything.
  static bool setTurning(QVariantAnimation& animation, bool turning);

  // The colour of the spokes, e.g. again after an appearance switch.
  void setInk(const QColor& ink);

  QSize sizeHint() const override;
  int lead() const { return spin_.currentValue().toInt(); }
  // The colour the spokes are drawn in now.
  QColor ink() const { return dynamicInk_ ? dynamicInk_->current() : ink_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  qreal side_;
  QColor ink_;
  std::optional<DynamicColor> dynamicInk_;
  QVariantAnimation spin_;
};
