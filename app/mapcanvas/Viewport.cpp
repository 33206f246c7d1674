/*
 * Converts between map points and screen pixels around a centre, and holds that view within the
 * world. The pixel conversions scale by zoomScale() about the middle of the view, so toScreen and
 * toMap undo each other. The camera conversions trade zoom for altitude at the centre's latitude
 * and the view's height. Setters store values unchecked; clamped(), which fromCamera applies,
 * enforces the limits.
 */
#include "Viewport.h"

#include <algorithm>
#include <cmath>

namespace mapcanvas {

double Viewport::zoomScale() const { return zoomScaleForZoom(zoom_); }

double Viewport::worldPixels() const { return kWorldSize * zoomScale(); }

QPointF Viewport::toScreen(MapPoint p) const {
  const double s = zoomScale();
  return {(p.x - center_.x) * s + size_.width() / 2, (p.y - center_.y) * s + size_.height() / 2};
}

MapPoint Viewport::toMap(QPointF screen) const {
  const double s = zoomScale();
  return {center_.x + (screen.x() - size_.width() / 2) / s, center_.y + (screen.y() - size_.height() / 2) / s};
}

MapRect Viewport::visibleMapRect() const {
  const double s = zoomScale();
  const double w = size_.width() / s, h = size_.height() / s;
  return {center_.x - w / 2, center_.y - h / 2, w, h};
}

double Viewport::worldOffsetFor(MapPoint p) const {
  // With the centre at 0.98 and the point at 0.02 of the world's width, round(0.96) is 1: the
  // point moves one world right.
  return std::round((center_.x - p.x) / kWorldSize) * kWorldSize;
}

double Viewport::worldOffsetFor(const MapRect& rect) const {
  return std::round((center_.x - rect.center().x) / kWorldSize) * kWorldSize;
}

Camera Viewport::camera(double pitch, double heading) const {
  const Coordinate c = coordinateFor(center_);
  return {c, Camera::altitudeForZoom(zoom_, c.latitude, size_.height()), pitch, heading};
}

Viewport Viewport::fromCamera(const Camera& camera, QSizeF size) {
  const double zoom = Camera::zoomForAltitude(camera.altitude, camera.center.latitude, size.height());
  return Viewport(mapPointFor(camera.center), zoom, size).clamped();
}

double Viewport::minZoomFor(QSizeF size) {
  const double longest = std::max({size.width(), size.height(), 256.0});
  return std::log2(longest / 256);
}

Viewport Viewport::clamped() const {
  Viewport v = *this;
  if (!std::isfinite(v.zoom_)) v.zoom_ = minZoomFor(size_);
  v.zoom_ = std::clamp(v.zoom_, minZoomFor(size_), kMaxZoom);
  double x = std::isfinite(center_.x) ? std::fmod(center_.x, kWorldSize) : kWorldSize / 2;
  if (x < 0) x += kWorldSize;
  // Needs the zoom clamped above, as the half height in map points depends on it.
  const double halfHeight = size_.height() / 2 / v.zoomScale();
  double y = std::isfinite(center_.y) ? center_.y : kWorldSize / 2;
  // A view taller than the world is centred, because std::clamp requires its lower bound not to
  // exceed its upper.
  y = halfHeight * 2 >= kWorldSize ? kWorldSize / 2 : std::clamp(y, halfHeight, kWorldSize - halfHeight);
  v.center_ = {x, y};
  return v;
}

}  // namespace mapcanvas
