#pragma once

#include "GalleryHoverMagnification.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class DSSpringValue;

// The swelling an element of a row of pills shows: it springs from where it stands to each new
// hover magnification with the interactive spring of hover changes, or jumps there with
// reduced motion. The owner repaints on every step.
class GalleryHoverMagnificationSpring {
 public:
  explicit GalleryHoverMagnificationSpring(std::function<void()> onStep, const GalleryHoverMagnification& initial = {});
  GalleryHoverMagnificationSpring(GalleryHoverMagnificationSpring&&) noexcept;
  GalleryHoverMagnificationSpring& operator=(GalleryHoverMagnificationSpring&&) noexcept;
  ~GalleryHoverMagnificationSpring();

  void setTarget(const GalleryHoverMagnification& target, bool animated = true);
  const GalleryHoverMagnification& target() const { return target_; }
  qreal scale() const;
  qreal lift() const;
  bool isAnimating() const;

 private:
  GalleryHoverMagnification target_;
  std::unique_ptr<DSSpringValue> scale_;
  std::unique_ptr<DSSpringValue> lift_;
};
