#pragma once

#include <QPointF>
#include <QSizeF>

// Zoom and pan of the pro culling panes, as pure functions. Zoom is relative to the image
// fitted into the pane (1 = the whole frame fits); the focus is the image point at the pane's
// centre, 0 to 1 on each axis from the top-left corner. Image sizes are in pixels, pane sizes
// in logical pixels; the backing scale is device pixels per logical pixel.
class BurstProZoomMath {
 public:
  // Within this distance of 1 a zoom counts as fit.
  static constexpr double kFitTolerance = 0.02;
  // Above this zoom the image can be panned.
  static constexpr double kPanThreshold = 1.001;
  static constexpr double kLowestZoom = 0.01;
  static constexpr double kHighestZoomFloor = 4;
  static constexpr double kHighestOverOneToOne = 1.5;

  // The image fitted into the pane, aspect kept; (0, 0) when any side is not positive.
  static QSizeF fittedPointSize(QSizeF imagePixelSize, QSizeF viewportPointSize);
  // The zoom at which one image pixel covers one device pixel (a backing scale below 1
  // counts as 1); 1 for input that cannot be fitted.
  static double oneToOneScale(QSizeF imagePixelSize, QSizeF viewportPointSize, double backingScale);
  static double minZoomScale(QSizeF imagePixelSize, QSizeF viewportPointSize, double backingScale);
  static double maxZoomScale(QSizeF imagePixelSize, QSizeF viewportPointSize, double backingScale);
  static double clampedZoom(double zoom, QSizeF imagePixelSize, QSizeF viewportPointSize, double backingScale);
  // The image's translation from the pane's centre that shows the focus, kept so that no
  // edge of the scaled image enters the pane; (0, 0) at fit.
  static QPointF clampedOffset(QPointF normalizedFocus, double zoomScale, QSizeF imagePixelSize,
                               QSizeF viewportPointSize);
  // The focus after a drag by `dragTranslation` from `start`: the image follows the pointer.
  static QPointF updatedNormalizedFocus(QPointF start, QSizeF dragTranslation, double zoomScale,
                                        QSizeF imagePixelSize, QSizeF viewportPointSize);
  // Each coordinate limited to 0…1.
  static QPointF clampedFocus(QPointF focus);
};
