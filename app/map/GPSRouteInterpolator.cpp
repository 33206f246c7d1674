#include "GPSRouteInterpolator.h"

#include "GPSPlaceSearchEngine.h"
#include "MapGeometry.h"
#include "core/OutsideSources.h"
#include "core/ServiceHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

QCoro::Task<std::optional<std::vector<MapCoordinate>>> ask(QUrl router, QString profile, MapCoordinate from,
                                                          MapCoordinate to) {
  using E = GPSPlaceSearchEngine;
  const QString where = E::shortest(from.longitude) + QLatin1Char(',') + E::shortest(from.latitude) + QLatin1Char(';') +
                        E::shortest(to.longitude) + QLatin1Char(',') + E::shortest(to.latitude);
  const ServiceHttp::Query query{{QStringLiteral("overview"), QStringLiteral("full")},
                                 {QStringLiteral("geometries"), QStringLiteral("geojson")},
                                 {QStringLiteral("alternatives"), QStringLiteral("false")}};
  const QUrl url = ServiceHttp::endpoint(router, QStringLiteral("route/v1/") + profile + QLatin1Char('/') + where, query);
  OutsideRequest request{url};
  request.headers = {{"User-Agent", "OrvaneAI/1.0"}};
  request.idleTimeout = 8s;
  request.wholeTimeout = 15s;
  const HttpReply reply = co_await ServiceHttp::outside(std::move(request));
  co_return reply.isOk() ? GPSRouteInterpolator::routeOf(reply.body) : std::nullopt;
}

}  // namespace

std::optional<QUrl> GPSRouteInterpolator::configuredRouter() {
  return OutsideSources::address(OutsideSources::Kind::routes, OutsideSources::kRouterBase);
}

QCoro::Task<std::optional<std::vector<MapCoordinate>>> GPSRouteInterpolator::computeRoadRoute(std::optional<QUrl> router,
                                                                                            MapCoordinate from,
                                                                                            MapCoordinate to) {
  const double km = MapGeometry::distanceKm(from, to);
  if (!router || !(km >= kMinKm && km <= kMaxKm)) co_return std::nullopt;
  if (km <= kWalkingKm) {
    std::optional<std::vector<MapCoordinate>> walked = co_await ask(*router, QStringLiteral("foot"), from, to);
    if (walked) co_return walked;
  }
  co_return co_await ask(*router, QStringLiteral("driving"), from, to);
}

std::optional<std::vector<MapCoordinate>> GPSRouteInterpolator::routeOf(const QByteArray& body) {
  const QJsonObject root = QJsonDocument::fromJson(body).object();
  const QJsonArray routes = root.value(QStringLiteral("routes")).toArray();
  if (routes.isEmpty()) return std::nullopt;
  const QJsonArray coordinates =
      routes[0].toObject().value(QStringLiteral("geometry")).toObject().value(QStringLiteral("coordinates")).toArray();
  std::vector<MapCoordinate> points;
  for (const QJsonValue& v : coordinates) {
    const QJsonArray pair = v.toArray();
    if (pair.size() < 2 || !pair[0].isDouble() || !pair[1].isDouble()) continue;
    points.push_back({pair[1].toDouble(), pair[0].toDouble()});
  }
  if (points.empty()) return std::nullopt;
  return thinned(points);
}

std::vector<MapCoordinate> GPSRouteInterpolator::thinned(const std::vector<MapCoordinate>& points) {
  const size_t n = points.size();
  if (n < 2) return {};
  if (n <= 120) return points;
  const size_t step = std::max<size_t>(1, n / 100);
  std::vector<MapCoordinate> out;
  for (size_t i = 0; i < n; i += step) out.push_back(points[i]);
  out.push_back(points.back());
  return out;
}

std::optional<MapCoordinate> GPSRouteInterpolator::sampleCoordinate(const std::vector<MapCoordinate>& points,
                                                                    double progress) {
  if (points.empty()) return std::nullopt;
  if (points.size() == 1) return points.front();
  if (!(progress < 1)) return points.back();
  if (progress <= 0.0001) return points.front();
  if (progress >= 0.9999) return points.back();
  const std::vector<double> cumulative = cumulativeDistances(points);
  const double total = cumulative.back();
  if (total <= 0.00001) return points.front();
  const double target = total * progress;
  for (size_t i = 1; i < points.size(); ++i) {
    if (target <= cumulative[i]) {
      const double length = cumulative[i] - cumulative[i - 1];
      const double f = length > 0 ? (target - cumulative[i - 1]) / length : 0;
      return MapGeometry::between(points[i - 1], points[i], f);
    }
  }
  return points.back();
}

std::vector<double> GPSRouteInterpolator::cumulativeDistances(const std::vector<MapCoordinate>& points) {
  if (points.size() < 2) return {};
  std::vector<double> out{0};
  for (size_t i = 1; i < points.size(); ++i) out.push_back(out.back() + MapGeometry::distanceKm(points[i - 1], points[i]));
  return out;
}
