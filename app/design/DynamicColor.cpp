/*
 * Picks one of a colour's two stored values by appearance: current() asks Appearance and passes
 * the answer to resolve(), while withOpacity() scales the alpha of both in a copy and leaves the
 * original unchanged.
 */
#include "DynamicColor.h"

#include "design/Appearance.h"

#include <algorithm>

DynamicColor DynamicColor::fixed(const QColor& color) {
  const Rgba c{float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF())};
  return DynamicColor(c, c);
}

QColor DynamicColor::resolve(bool dark) const {
  const Rgba& c = dark ? dark_ : light_;
  return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

QColor DynamicColor::current() const { return resolve(Appearance::shared().isDark()); }

DynamicColor DynamicColor::withOpacity(qreal factor) const {
  auto scaled = [factor](Rgba c) {
    c.a = float(std::clamp(c.a * factor, 0.0, 1.0));
    return c;
  };
  return DynamicColor(scaled(dark_), scaled(light_));
}
