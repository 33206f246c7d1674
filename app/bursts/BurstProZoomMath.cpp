/*
 * Every function works from fittedPointSize, directly or through oneToOneScale, apart from
 * clampedFocus. The zoom limits come from the one-to-one scale, the pan limits from the fitted
 * size times the zoom.
 */
#include "BurstProZoomMath.h"

#include <algorithm>

namespace {

bool valid(QSizeF image, QSizeF viewport) {
  return image.width() > 0 && image.height() > 0 && viewport.width() > 0 && viewport.height() > 0;
}

}  // namespace

QSizeF BurstProZoomMath::fittedPointSize(QSizeF image, QSizeF viewport) {
  if (!valid(image, viewport)) return {0, 0};
  const double aspect = image.width() / image.height();
  // A 6000 × 4000 image in a 900 × 900 pane has aspect 1.5, so the width limits it: 900 × 600.
  if (viewport.width() / viewport.height() <= aspect) return {viewport.width(), viewport.width() / aspect};
  return {aspect * viewport.height(), viewport.height()};
}

double BurstProZoomMath::oneToOneScale(QSizeF image, QSizeF viewport, double backingScale) {
  const QSizeF fitted = fittedPointSize(image, viewport);
  if (!valid(image, viewport) || fitted.width() <= 0 || fitted.height() <= 0) return 1;
  // The same image at backing scale 2 gives 6000 / 1800, about 3.33.
  const double fittedPixels = fitted.width() * std::max(backingScale, 1.0);
  return image.width() / std::max(fittedPixels, 0.000001);
}

double BurstProZoomMath::minZoomScale(QSizeF image, QSizeF viewport, double backingScale) {
  // Only an image smaller than the pane may go below fit, down to its one-to-one scale.
  return std::min(std::max(oneToOneScale(image, viewport, backingScale), kLowestZoom), 1.0);
}

double BurstProZoomMath::maxZoomScale(QSizeF image, QSizeF viewport, double backingScale) {
  if (!valid(image, viewport)) return kHighestZoomFloor;
  // A one-to-one of 3.33 allows 5; a one-to-one of 2 would give 3 and is raised to 4.
  return std::max(oneToOneScale(image, viewport, backingScale) * kHighestOverOneToOne, kHighestZoomFloor);
}

double BurstProZoomMath::clampedZoom(double zoom, QSizeF image, QSizeF viewport, double backingScale) {
  return std::min(std::max(zoom, minZoomScale(image, viewport, backingScale)), maxZoomScale(image, viewport, backingScale));
}

QPointF BurstProZoomMath::clampedFocus(QPointF focus) {
  return {std::clamp(focus.x(), 0.0, 1.0), std::clamp(focus.y(), 0.0, 1.0)};
}

QPointF BurstProZoomMath::clampedOffset(QPointF focus, double zoom, QSizeF image, QSizeF viewport) {
  const QSizeF fitted = fittedPointSize(image, viewport);
  if (zoom <= kPanThreshold || !valid(image, viewport) || fitted.width() <= 0 || fitted.height() <= 0) return {0, 0};
  const double sw = fitted.width() * zoom;
  const double sh = fitted.height() * zoom;
  // Half the overhang: 900 × 600 at zoom 2 in a 900 × 900 pane allows 450 sideways and 150 up or
  // down. An axis without overhang stays centred.
  const double maxX = std::max((sw - viewport.width()) * 0.5, 0.0);
  const double maxY = std::max((sh - viewport.height()) * 0.5, 0.0);
  const QPointF f = clampedFocus(focus);
  return {std::clamp(sw * (0.5 - f.x()), -maxX, maxX), std::clamp(sh * (0.5 - f.y()), -maxY, maxY)};
}

QPointF BurstProZoomMath::updatedNormalizedFocus(QPointF start, QSizeF drag, double zoom, QSizeF image, QSizeF viewport) {
  if (zoom <= kPanThreshold) return {0.5, 0.5};
  const QSizeF fitted = fittedPointSize(image, viewport);
  // Dragging 180 to the right at a scaled width of 1800 moves the focus from 0.5 to 0.4. The lower
  // bound of 1 prevents a division by zero.
  return clampedFocus({start.x() - drag.width() / std::max(fitted.width() * zoom, 1.0),
                       start.y() - drag.height() / std::max(fitted.height() * zoom, 1.0)});
}
