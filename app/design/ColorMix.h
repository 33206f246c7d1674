#pragma once

#include <QColor>

// Small colour arithmetic for painting: alpha changes and blends between two colours.
namespace ColorMix {

// The colour with its alpha replaced.
inline QColor withAlpha(QColor c, qreal alpha) {
  c.setAlphaF(float(alpha));
  return c;
}

// The colour with its alpha multiplied.
inline QColor faded(QColor c, qreal factor) {
  c.setAlphaF(float(c.alphaF() * factor));
  return c;
}

// The straight blend of every component, a at 0 and b at 1.
inline QColor mix(const QColor& a, const QColor& b, qreal t) {
  auto at = [t](float x, float y) { return float(x + (y - x) * t); };
  return QColor::fromRgbF(at(a.redF(), b.redF()), at(a.greenF(), b.greenF()), at(a.blueF(), b.blueF()),
                          at(a.alphaF(), b.alphaF()));
}

}  // namespace ColorMix
