#pragma once

#include "MissingGPSRecords.h"

#include <QAbstractButton>

class DSSpringValue;

// One day of the studio's day strip: a dot when the day has an anchor, its short date
// ("05.03") and its count of photos without GPS; the chosen day in the accent gradient.
class MapGPSDayPill : public QAbstractButton {
  Q_OBJECT
 public:
  explicit MapGPSDayPill(MissingGPSDaySummary day, QWidget* parent = nullptr);
  const MissingGPSDaySummary& day() const { return day_; }
  QSize sizeHint() const override;
  // How far the chosen look is lit, 0 to 1: it springs in and out as the choice moves.
  qreal litProgress() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont dateFont() const;
  QFont countFont() const;

  MissingGPSDaySummary day_;
  DSSpringValue* lit_;
};
