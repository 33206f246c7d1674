#pragma once

#include <QColor>

#include <array>
#include <utility>

// The yearbook's eight (primary, secondary) colour pairs, handed to segments in order.
class LumenPalette {
 public:
  static const std::array<std::pair<QColor, QColor>, 8>& pairs();
};
