#pragma once

#include <QImage>

#include <algorithm>

// One decoded image ready to draw. A degraded frame is smaller than asked for: drawn like any
// other, never returned where a sharp frame is required.
struct ReviewDecodedFrame {
  QImage image;
  int pixelWidth = 1;
  int pixelHeight = 1;
  bool isDegraded = false;

  ReviewDecodedFrame() = default;
  ReviewDecodedFrame(QImage decoded, bool degraded)
      : image(std::move(decoded)),
        pixelWidth(std::max(1, image.width())),
        pixelHeight(std::max(1, image.height())),
        isDegraded(degraded) {}

  int maxPixelSide() const { return std::max(pixelWidth, pixelHeight); }
  // What the frame holds in memory, at least 64 KiB as the memory counts it.
  qint64 cost() const { return std::max<qint64>(4LL * pixelWidth * pixelHeight, 65536); }
};
