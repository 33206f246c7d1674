#pragma once

#include <QPointF>
#include <QSizeF>

#include <optional>

// The zoom and pan that every pro culling pane shares (see BurstProZoomMath for the units).
struct BurstProViewportState {
  double zoomScale = 1;
  // Detail mode: the panes should show the frame's own file at full resolution.
  bool isOriginalDetailActive = false;
  // The zoom was set to one-to-one and follows it once the true pixel size is known.
  bool isFollowingOneToOne = false;
  QPointF normalizedFocus{0.5, 0.5};

  bool isFitMode() const;
  void resetToFit();
  void enterOneToOne(QSizeF imagePixelSize, QSizeF viewportPointSize, double backingScale);
  // A free zoom (a pinch). Without an explicit mode, a zoom near fit returns to fit and any
  // other turns detail mode on.
  void setZoom(double zoom, QSizeF imagePixelSize, QSizeF viewportPointSize, double backingScale,
               std::optional<bool> explicitDetailMode = std::nullopt);
  void toggleFitAndOneToOne(QSizeF imagePixelSize, QSizeF viewportPointSize, double backingScale);

  bool operator==(const BurstProViewportState&) const = default;
};
