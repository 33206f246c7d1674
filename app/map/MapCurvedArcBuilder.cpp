/*
 * Thins a trip's positions to anchor places and bends each hop between them into a sampled
 * quadratic curve in map points. Both public functions go through build, which drops invalid
 * coordinates, picks the anchors, unwraps them and samples the hops in order. One returns the
 * unwrapped points as they are, the other folds them back into one world as coordinates. When no
 * curve comes out, both fall back on the valid input positions.
 */
#include "MapCurvedArcBuilder.h"

#include "MapGeometry.h"

#include <algorithm>
#include <cmath>

using mapcanvas::kWorldSize;
using mapcanvas::MapPoint;

namespace MapCurvedArcBuilder {

namespace {

bool usable(const MapCoordinate& c) { return mapcanvas::Coordinate{c.latitude, c.longitude}.isValid(); }

MapPoint project(const MapCoordinate& c) { return mapcanvas::mapPointFor({c.latitude, c.longitude}); }

MapCoordinate unproject(MapPoint p) {
  // fmod keeps the sign of its input, so a point west of the world's edge needs one world added: x
  // = -10 becomes kWorldSize - 10.
  double x = std::fmod(p.x, kWorldSize);
  if (x < 0) x += kWorldSize;
  const mapcanvas::Coordinate c = mapcanvas::coordinateFor({x, p.y});
  return {c.latitude, c.longitude};
}

// Each point moved by whole worlds to lie within half a world of the one before it.
std::vector<MapPoint> unwrapped(const std::vector<MapCoordinate>& coordinates) {
  std::vector<MapPoint> out;
  out.reserve(coordinates.size());
  for (const MapCoordinate& c : coordinates) {
    MapPoint p = project(c);
    if (!out.empty()) {
      // The predecessor is already shifted, so shifts carry along the chain. With a world of width
      // 1, x = 0.95 followed by 0.05 gives dx = -0.9, which rounds to -1 and moves the point to
      // 1.05.
      const double dx = p.x - out.back().x;
      p.x -= std::round(dx / kWorldSize) * kWorldSize;
    }
    out.push_back(p);
  }
  return out;
}

struct Built {
  std::vector<MapPoint> points;
  bool curved = false;
};

Built build(const std::vector<MapCoordinate>& coordinates) {
  std::vector<MapCoordinate> valid;
  valid.reserve(coordinates.size());
  for (const MapCoordinate& c : coordinates) {
    if (usable(c)) valid.push_back(c);
  }
  if (valid.size() < 2) return {unwrapped(valid), false};

  std::vector<MapCoordinate> anchors{valid.front()};
  for (size_t i = 1; i < valid.size(); ++i) {
    if (MapGeometry::distanceKm(anchors.back(), valid[i]) >= kMinAnchorDistanceKm) anchors.push_back(valid[i]);
  }
  // A trip that stays within the minimum distance of its first place still gets two ends to draw
  // between.
  if (anchors.size() == 1) anchors = {valid.front(), valid.back()};
  if (anchors.size() > size_t(kMaxAnchors)) {
    const double b = double(anchors.size());
    std::vector<MapCoordinate> kept;
    kept.reserve(kMaxAnchors);
    for (int j = 0; j < kMaxAnchors; ++j) {
      // Spreads the picks evenly and keeps both ends: 55 anchors give a step of 54 / 27 = 2, so
      // indices 0, 2, … 54. With more than 28 anchors the step exceeds 1, so no index repeats.
      const auto index = size_t(std::min(b - 1, std::round((b - 1) / (kMaxAnchors - 1) * j)));
      kept.push_back(anchors[index]);
    }
    anchors = std::move(kept);
  }

  const std::vector<MapPoint> points = unwrapped(anchors);
  Built out;
  out.points.reserve(points.size() * kSegmentsPerArc + 1);
  for (size_t j = 0; j + 1 < points.size(); ++j) {
    const MapPoint a = points[j], b = points[j + 1];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    // Written as a negation so that a NaN length is skipped too; it also keeps the divisions by
    // len below away from zero.
    if (!(len > 1) || !std::isfinite(len)) continue;
    // Its y is never positive: every arc bows towards the top of the map, also south of the equator.
    const MapPoint n = dx / len > 0 ? MapPoint{dy / len, -dx / len} : MapPoint{-dy / len, dx / len};
    const double f = std::clamp(0.17 + 0.04 * double(j % 2), 0.14, 0.24);
    // The control point lies f of the chord off its middle, and the curve reaches half of that: a
    // chord of 1000 with f = 0.17 bows by 85.
    const MapPoint c{(a.x + b.x) / 2 + n.x * len * f, (a.y + b.y) / 2 + n.y * len * f};
    // Later hops leave out k = 0, which would repeat the end of the hop before: two hops give 21 +
    // 20 = 41 points.
    for (int k = out.points.empty() ? 0 : 1; k <= kSegmentsPerArc; ++k) {
      const double t = double(k) / kSegmentsPerArc, u = 1 - t;
      MapPoint p{a.x * u * u + c.x * 2 * t * u + b.x * t * t, a.y * u * u + c.y * 2 * t * u + b.y * t * t};
      // A bow near the top could leave the map, so y is held inside; x may run past the edge on
      // purpose.
      p.y = std::clamp(p.y, 0.0, kWorldSize);
      if (std::isfinite(p.x) && std::isfinite(p.y)) out.points.push_back(p);
    }
  }
  if (out.points.size() >= 2) {
    out.curved = true;
    return out;
  }
  return {unwrapped(valid), false};
}

}  // namespace

std::vector<MapPoint> curvedMapPoints(const std::vector<MapCoordinate>& coordinates) {
  return build(coordinates).points;
}

std::vector<MapCoordinate> curvedCoordinates(const std::vector<MapCoordinate>& coordinates) {
  Built built = build(coordinates);
  if (!built.curved) {
    std::vector<MapCoordinate> valid;
    for (const MapCoordinate& c : coordinates) {
      if (usable(c)) valid.push_back(c);
    }
    // Handed back directly rather than projected and unprojected, so the values stay exactly as
    // given.
    return valid;
  }
  std::vector<MapCoordinate> out;
  out.reserve(built.points.size());
  for (const MapPoint& p : built.points) out.push_back(unproject(p));
  return out;
}

}  // namespace MapCurvedArcBuilder
