#pragma once

#include "design/DS.h"
#include "design/DynamicColor.h"

#include <QWidget>

class DSMotionClock;

// A bright accent arc of light that travels endlessly around the rounded border of the
// widget it lies over. It follows that widget's size and never takes a click.
class DSBorderBeamOverlay : public QWidget {
  Q_OBJECT
 public:
  // Lays a beam over `target` (radius 18, line 1.5, one turn in 7 s by default).
  static DSBorderBeamOverlay* install(QWidget* target, qreal radius = DS::Radius::hero, qreal lineWidth = 1.5,
                                     qreal duration = 7, DynamicColor accent = DS::Color::accent);

  explicit DSBorderBeamOverlay(QWidget* target, qreal cornerRadius = DS::Radius::hero, qreal lineWidth = 1.6,
                               qreal duration = 6.5, DynamicColor accent = DS::Color::accent);

  // The duration stays the one the beam was made with.
  void configure(qreal cornerRadius, qreal lineWidth, DynamicColor accent);
  qreal cornerRadius() const { return cornerRadius_; }
  qreal lineWidth() const { return lineWidth_; }
  qreal duration() const { return duration_; }
  // Degrees the beam has turned now.
  qreal spinDegrees() const;
  const DSMotionClock& motion() const { return *motion_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void followTarget();

  QWidget* target_;
  qreal cornerRadius_;
  qreal lineWidth_;
  qreal duration_;
  DynamicColor accent_;
  DSMotionClock* motion_;
};
