#pragma once

#include <QRectF>

class QPainter;

// The paper laid over the illustrated map: the paper tile repeated across the area (multiply
// by day, soft light by night) at `intensity`, and a faint diagonal light from the top left to
// the bottom right. It only paints; it takes no input.
class WatercolorPaperAtmosphereOverlay {
 public:
  static constexpr double kDefaultIntensity = 0.08;

  static void paint(QPainter& painter, const QRectF& area, bool isDark, double intensity = kDefaultIntensity);
};
