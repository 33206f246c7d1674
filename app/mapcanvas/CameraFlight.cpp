#include "CameraFlight.h"

#include <algorithm>
#include <cmath>

namespace mapcanvas {

namespace {
// The curvature of the path: the trade between zooming and panning, as the paper recommends.
constexpr double kRho = 1.42;
constexpr double kRho2 = kRho * kRho;

double viewWidth(const Viewport& v) { return std::max(v.size().width(), 1.0) / v.zoomScale(); }
}  // namespace

CameraFlight::CameraFlight(const Viewport& from, const Viewport& to) : from_(from), to_(to) {
  target_ = to.center();
  target_.x = to.center().x + std::round((from.center().x - to.center().x) / kWorldSize) * kWorldSize;
  w0_ = viewWidth(from);
  w1_ = viewWidth(to);
  const double dx = target_.x - from.center().x, dy = target_.y - from.center().y;
  distance_ = std::hypot(dx, dy);
  if (distance_ < 1e-6 * std::min(w0_, w1_)) {
    straight_ = true;
    length_ = std::log(w1_ / w0_) / kRho;
    return;
  }
  const double b0 = (w1_ * w1_ - w0_ * w0_ + kRho2 * kRho2 * distance_ * distance_) / (2 * w0_ * kRho2 * distance_);
  const double b1 = (w1_ * w1_ - w0_ * w0_ - kRho2 * kRho2 * distance_ * distance_) / (2 * w1_ * kRho2 * distance_);
  r0_ = std::log(std::sqrt(b0 * b0 + 1) - b0);
  const double r1 = std::log(std::sqrt(b1 * b1 + 1) - b1);
  length_ = (r1 - r0_) / kRho;
}

double CameraFlight::widthAt(double s) const {
  if (straight_) return w0_ * std::exp(kRho * s);
  return w0_ * std::cosh(r0_) / std::cosh(kRho * s + r0_);
}

double CameraFlight::fractionAt(double s) const {
  if (straight_) return length_ != 0 ? s / length_ : 1;
  return w0_ / (kRho2 * distance_) * (std::cosh(r0_) * std::tanh(kRho * s + r0_) - std::sinh(r0_));
}

Viewport CameraFlight::at(double t) const {
  if (t >= 1) return to_;
  t = std::clamp(t, 0.0, 1.0);
  const double eased = t * t * (3 - 2 * t);
  const double s = eased * length_;
  const double u = straight_ && length_ == 0 ? eased : fractionAt(s);
  const double w = straight_ && length_ == 0 ? w0_ : widthAt(s);
  Viewport v = from_;
  v.setCenter({from_.center().x + (target_.x - from_.center().x) * u, from_.center().y + (target_.y - from_.center().y) * u});
  v.setZoom(zoomForZoomScale(std::max(from_.size().width(), 1.0) / w));
  return v;
}

double CameraFlight::durationSeconds() const { return std::clamp(0.35 + 0.3 * std::abs(length_), 0.35, 2.4); }

bool CameraFlight::isLongHop() const {
  if (straight_) return false;
  // The path is widest where rho·s + r0 = 0, when that lies inside it.
  const double s = -r0_ / kRho;
  return s > 0 && s < length_;
}

}  // namespace mapcanvas
