#pragma once

#include "core/OutsideSources.h"
#include "vision/MapCoordinate.h"

#include <QByteArray>
#include <QUrl>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// The way between a cluster's two anchors: a road route from a router the user configured (an
// OSRM service; none by default, so positions stay on the machine), thinned to a drawable
// list, and the point at a fraction of a route's length.
class GPSRouteInterpolator {
 public:
  static inline const QString kRouterKey = OutsideSources::kRouterBase;
  static constexpr double kMinKm = 0.04;
  static constexpr double kMaxKm = 160;
  static constexpr double kWalkingKm = 2.5;

  // The router's address from the settings; none unless the user switched routes on and gave one.
  static std::optional<QUrl> configuredRouter();
  // None when the positions are too close or too far apart, no router is configured or no
  // route came back. Walking up to 2.5 km (by car once more when that finds nothing).
  static QCoro::Task<std::optional<std::vector<MapCoordinate>>> computeRoadRoute(std::optional<QUrl> router,
                                                                                 MapCoordinate from, MapCoordinate to);
  // The first route of an OSRM answer ("geometries=geojson"), thinned; none for another shape.
  static std::optional<std::vector<MapCoordinate>> routeOf(const QByteArray& body);
  // More than 120 points: every (n / 100)th and the last.
  static std::vector<MapCoordinate> thinned(const std::vector<MapCoordinate>& points);
  // The point at `progress` of the route's length (the ends snap within 0.0001).
  static std::optional<MapCoordinate> sampleCoordinate(const std::vector<MapCoordinate>& points, double progress);
  // [0, d1, d1 + d2, …] in kilometres; empty for fewer than 2 points.
  static std::vector<double> cumulativeDistances(const std::vector<MapCoordinate>& points);
};
