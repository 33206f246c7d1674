#pragma once

#include "design/DS.h"
#include "design/DynamicColor.h"

#include <QWidget>

class DSMotionClock;

// A small round orb: a colour wheel of the accent and three fixed hues under a soft
// highlight. While active it turns once every 4.2 s (only while it can be seen).
class DSFluidOrbView : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kTurnSeconds = 4.2;

  explicit DSFluidOrbView(qreal size = 22, bool active = true, DynamicColor accent = DS::Color::accent,
                          QWidget* parent = nullptr);

  void configure(qreal size, bool active, DynamicColor accent);
  qreal orbSize() const { return size_; }
  bool isActive() const { return active_; }
  // The wheel's turn in degrees now (0 while inactive).
  qreal spinDegrees() const;
  const DSMotionClock& motion() const { return *motion_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal size_ = 22;
  bool active_ = false;
  DynamicColor accent_;
  DSMotionClock* motion_;
};
