#include "GalleryHoverMagnificationSpring.h"

#include "design/Appearance.h"
#include "design/DSAnimation.h"
#include "design/DSSpringValue.h"

namespace {
DSAnimation hoverSpring() { return DSAnimation::spring(0.22, 0.76); }
}  // namespace

GalleryHoverMagnificationSpring::GalleryHoverMagnificationSpring(std::function<void()> onStep,
                                                                 const GalleryHoverMagnification& initial)
    : target_(initial),
      scale_(std::make_unique<DSSpringValue>(hoverSpring(), onStep, nullptr, initial.scale)),
      lift_(std::make_unique<DSSpringValue>(hoverSpring(), onStep, nullptr, initial.offsetY)) {}

GalleryHoverMagnificationSpring::GalleryHoverMagnificationSpring(GalleryHoverMagnificationSpring&&) noexcept = default;
GalleryHoverMagnificationSpring& GalleryHoverMagnificationSpring::operator=(
    GalleryHoverMagnificationSpring&&) noexcept = default;
GalleryHoverMagnificationSpring::~GalleryHoverMagnificationSpring() = default;

void GalleryHoverMagnificationSpring::setTarget(const GalleryHoverMagnification& target, bool animated) {
  target_ = target;
  const bool animate = animated && !Appearance::shared().reduceMotion();
  scale_->setTarget(target.scale, animate);
  lift_->setTarget(target.offsetY, animate);
}

qreal GalleryHoverMagnificationSpring::scale() const { return scale_->value(); }
qreal GalleryHoverMagnificationSpring::lift() const { return lift_->value(); }
bool GalleryHoverMagnificationSpring::isAnimating() const { return scale_->isAnimating() || lift_->isAnimating(); }
