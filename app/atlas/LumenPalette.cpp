/*
 * Holds the fixed table of colour pairs that gives dial segments their main and secondary colours.
 */
#include "LumenPalette.h"

// The table is built on the first call and lives until the program ends, so the returned reference
// can be kept. Indexes must stay within 0 to 7.
const std::array<std::pair<QColor, QColor>, 8>& LumenPalette::pairs() {
  static const std::array<std::pair<QColor, QColor>, 8> table{{
      {QColor::fromRgbF(0.94f, 0.53f, 0.23f), QColor::fromRgbF(0.99f, 0.74f, 0.44f)},
      {QColor::fromRgbF(0.22f, 0.55f, 0.78f), QColor::fromRgbF(0.48f, 0.78f, 0.94f)},
      {QColor::fromRgbF(0.25f, 0.64f, 0.50f), QColor::fromRgbF(0.52f, 0.82f, 0.70f)},
      {QColor::fromRgbF(0.80f, 0.36f, 0.34f), QColor::fromRgbF(0.94f, 0.58f, 0.52f)},
      {QColor::fromRgbF(0.58f, 0.43f, 0.78f), QColor::fromRgbF(0.78f, 0.66f, 0.94f)},
      {QColor::fromRgbF(0.78f, 0.63f, 0.30f), QColor::fromRgbF(0.94f, 0.82f, 0.52f)},
      {QColor::fromRgbF(0.32f, 0.62f, 0.68f), QColor::fromRgbF(0.58f, 0.82f, 0.86f)},
      {QColor::fromRgbF(0.68f, 0.44f, 0.56f), QColor::fromRgbF(0.86f, 0.66f, 0.76f)},
  }};
  return table;
}
