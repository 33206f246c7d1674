/*
 * Changes the shared zoom state between fit, one-to-one and free zoom, leaving limits and scales
 * to BurstProZoomMath.
 */
#include "BurstProViewportState.h"

#include "bursts/BurstProZoomMath.h"

#include <cmath>

bool BurstProViewportState::isFitMode() const {
  // Both parts are needed: an image whose one-to-one scale is exactly 1 must not count as fit in
  // detail mode, or the toggle could not leave it.
  return !isOriginalDetailActive && std::abs(zoomScale - 1) <= BurstProZoomMath::kFitTolerance;
}

void BurstProViewportState::resetToFit() { *this = BurstProViewportState{}; }

void BurstProViewportState::enterOneToOne(QSizeF image, QSizeF viewport, double backingScale) {
  // Leaves the focus alone, so the point being looked at stays.
  zoomScale = BurstProZoomMath::clampedZoom(BurstProZoomMath::oneToOneScale(image, viewport, backingScale), image,
                                            viewport, backingScale);
  isOriginalDetailActive = true;
  isFollowingOneToOne = true;
}

void BurstProViewportState::setZoom(double zoom, QSizeF image, QSizeF viewport, double backingScale,
                                    std::optional<bool> explicitDetailMode) {
  zoomScale = BurstProZoomMath::clampedZoom(zoom, image, viewport, backingScale);
  // Tested after clamping. A zoom of 1.01 counts as fit and recentres the focus, but zoomScale
  // stays 1.01.
  const bool nearFit = std::abs(zoomScale - 1) <= BurstProZoomMath::kFitTolerance;
  isFollowingOneToOne = false;
  if (!explicitDetailMode) {
    isOriginalDetailActive = !nearFit;
    if (nearFit) normalizedFocus = {0.5, 0.5};
    return;
  }
  isOriginalDetailActive = *explicitDetailMode;
  if (!*explicitDetailMode && nearFit) normalizedFocus = {0.5, 0.5};
}

void BurstProViewportState::toggleFitAndOneToOne(QSizeF image, QSizeF viewport, double backingScale) {
  if (isFitMode()) {
    enterOneToOne(image, viewport, backingScale);
  } else {
    resetToFit();
  }
}
