#pragma once

#include <QColor>
#include <QString>

// One arc of the yearbook's dial. Angles are degrees from 3 o'clock, growing clockwise on
// screen (−90 is 12 o'clock); endAngle is always past startAngle.
struct LumenSegment {
  QString id;     // the facet key
  QString label;  // the same text as id
  qint64 count = 0;
  double share = 0;  // of every kept entry of the dimension, shown or not
  double startAngle = 0;
  double endAngle = 0;
  QColor color;
  QColor secondaryColor;

  double midAngle() const { return (startAngle + endAngle) * 0.5; }
  // "12.5%": one decimal, whatever the locale.
  QString percentText() const;

  bool operator==(const LumenSegment&) const = default;
};
