#pragma once

#include <QColor>
#include <QImage>

// Three colours taken from a photo for the backdrop behind the deck: its centre (c1), its
// top-left (c2) and its bottom-right corner (c3), tuned for the dark or the light appearance.
struct ReviewAmbientPalette {
  QColor c1;
  QColor c2;
  QColor c3;
  bool operator==(const ReviewAmbientPalette&) const = default;

  static ReviewAmbientPalette defaultDark();
  static ReviewAmbientPalette defaultLight();
  // Reads a 6 × 6 reduction of the image; a null image gives the appearance's default. Any thread.
  static ReviewAmbientPalette extract(const QImage& image, bool isLight);
};
