#pragma once

#include <QColor>

// A colour with one value for the dark appearance and one for the light appearance,
// chosen at paint time, so an appearance switch shows at the next repaint.
class DynamicColor {
 public:
  struct Rgba {
    float r, g, b, a;
  };

  constexpr DynamicColor(Rgba dark, Rgba light) : dark_(dark), light_(light) {}
  // The same value in both appearances.
  static DynamicColor fixed(const QColor& color);

  QColor resolve(bool dark) const;
  // Resolved for the appearance in effect now.
  QColor current() const;
  // Both values with their alpha multiplied by factor (factors above 1 raise it, capped at 1).
  DynamicColor withOpacity(qreal factor) const;

  Rgba dark() const { return dark_; }
  Rgba light() const { return light_; }

 private:
  Rgba dark_;
  Rgba light_;
};
