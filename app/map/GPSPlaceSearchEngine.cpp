#include "GPSPlaceSearchEngine.h"

#include "MapGeometry.h"
#include "core/OutsideSources.h"
#include "core/ServiceHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kOutsideTimeout = 4200ms;
constexpr std::chrono::milliseconds kOutsideWhole = 5500ms;

bool valid(double latitude, double longitude) {
  return std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90 && std::abs(longitude) <= 180;
}

QString idOf(const char* prefix, int index, double latitude, double longitude) {
  return QString::fromLatin1(prefix) + QString::number(index) + QLatin1Char('-') +
         GPSPlaceSearchEngine::shortest(latitude) + QLatin1Char('-') + GPSPlaceSearchEngine::shortest(longitude);
}

// The base with a path appended and the query items, each value fully percent-encoded.
QUrl at(const QUrl& base, const QString& path, const ServiceHttp::Query& query) {
  return ServiceHttp::endpoint(base, path, query);
}

QCoro::Task<std::vector<GPSGlobalPlaceResult>> askGazetteer(QUrl service, QString query) {
  const ServiceHttp::Query items{{QStringLiteral("q"), query}, {QStringLiteral("limit"), QStringLiteral("6")}};
  const QUrl url = at(service, QStringLiteral("api/places/search"), items);
  const HttpReply reply = co_await ServiceHttp::get(url, 8s);
  co_return reply.isOk() ? GPSPlaceSearchEngine::fromGazetteer(reply.body, query) : std::vector<GPSGlobalPlaceResult>{};
}

QCoro::Task<std::vector<GPSGlobalPlaceResult>> askNominatim(std::optional<QUrl> base, QString query,
                                                            std::optional<MapCoordinate> bias) {
  if (!base) co_return std::vector<GPSGlobalPlaceResult>{};
  ServiceHttp::Query items{{QStringLiteral("format"), QStringLiteral("jsonv2")},
                           {QStringLiteral("addressdetails"), QStringLiteral("1")},
                           {QStringLiteral("limit"), QStringLiteral("8")},
                           {QStringLiteral("q"), query}};
  if (bias) {
    using E = GPSPlaceSearchEngine;
    items.append({QStringLiteral("viewbox"), E::shortest(bias->longitude - 1.8) + QLatin1Char(',') +
                                                 E::shortest(bias->latitude + 1.8) + QLatin1Char(',') +
                                                 E::shortest(bias->longitude + 1.8) + QLatin1Char(',') +
                                                 E::shortest(bias->latitude - 1.8)});
    items.append({QStringLiteral("bounded"), QStringLiteral("0")});
  }
  const QUrl url = at(*base, QStringLiteral("search"), items);
  OutsideRequest request{url};
  request.headers = {{"User-Agent", "OrvaneAI/1.0 (Linux Global Photo Atlas)"},
                     {"Accept-Language", "zh-CN,zh;q=0.9,ja;q=0.8,en;q=0.8"}};
  request.idleTimeout = kOutsideTimeout;
  request.wholeTimeout = kOutsideWhole;
  const HttpReply reply = co_await ServiceHttp::outside(std::move(request));
  co_return reply.isOk() ? GPSPlaceSearchEngine::fromNominatim(reply.body, query) : std::vector<GPSGlobalPlaceResult>{};
}

QCoro::Task<std::vector<GPSGlobalPlaceResult>> askPhoton(std::optional<QUrl> base, QString query,
                                                         std::optional<MapCoordinate> bias) {
  if (!base) co_return std::vector<GPSGlobalPlaceResult>{};
  ServiceHttp::Query items{{QStringLiteral("q"), query}, {QStringLiteral("limit"), QStringLiteral("6")}};
  if (bias) {
    items.append({QStringLiteral("lat"), GPSPlaceSearchEngine::shortest(bias->latitude)});
    items.append({QStringLiteral("lon"), GPSPlaceSearchEngine::shortest(bias->longitude)});
  }
  const QUrl url = at(*base, QStringLiteral("api/"), items);
  OutsideRequest request{url};
  request.headers = {{"User-Agent", "OrvaneAI/1.0"}};
  request.idleTimeout = kOutsideTimeout;
  request.wholeTimeout = kOutsideWhole;
  const HttpReply reply = co_await ServiceHttp::outside(std::move(request));
  co_return reply.isOk() ? GPSPlaceSearchEngine::fromPhoton(reply.body, query) : std::vector<GPSGlobalPlaceResult>{};
}

}  // namespace

GPSPlaceProviders GPSPlaceProviders::fromSettings(QUrl service) {
  using Sources = OutsideSources;
  return {std::move(service), Sources::address(Sources::Kind::placeSearch, Sources::kNominatimBase),
          Sources::address(Sources::Kind::placeSearch, Sources::kPhotonBase)};
}

QString GPSPlaceSearchEngine::shortest(double value) {
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? QString::fromLatin1(text, int(end - text)) : QString::number(value);
}

QString GPSPlaceSearchEngine::shortestWithFraction(double value) {
  QString text = shortest(value);
  if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
  return text;
}

QCoro::Task<std::vector<GPSGlobalPlaceResult>> GPSPlaceSearchEngine::search(GPSPlaceProviders providers, QString query,
                                                                            std::optional<MapCoordinate> bias) {
  const QString trimmed = query.trimmed();
  if (trimmed.isEmpty()) co_return std::vector<GPSGlobalPlaceResult>{};
  // All at once; the answers are taken in a fixed order.
  auto nominatim = askNominatim(providers.nominatim, trimmed, bias);
  auto photon = askPhoton(providers.photon, trimmed, bias);
  auto gazetteer = askGazetteer(providers.service, trimmed);
  std::vector<GPSGlobalPlaceResult> all = co_await std::move(nominatim);
  for (auto& r : co_await std::move(photon)) all.push_back(std::move(r));
  for (auto& r : co_await std::move(gazetteer)) all.push_back(std::move(r));
  co_return merged(all, bias);
}

std::vector<GPSGlobalPlaceResult> GPSPlaceSearchEngine::fromGazetteer(const QByteArray& body, const QString& query) {
  std::vector<GPSGlobalPlaceResult> out;
  const QJsonArray results = QJsonDocument::fromJson(body).object().value(QStringLiteral("results")).toArray();
  for (int i = 0; i < results.size(); ++i) {
    const QJsonObject o = results[i].toObject();
    const QJsonValue lat = o.value(QStringLiteral("latitude")), lon = o.value(QStringLiteral("longitude"));
    if (!lat.isDouble() || !lon.isDouble()) continue;
    QString title = o.value(QStringLiteral("label")).toString().trimmed();
    if (title.isEmpty()) title = query;
    // As a geocoder's placemark: of town, region and country the names there are, in Chinese
    // where known, leaving out what repeats the title ("上海" lies in 上海, 中国).
    QStringList parts;
    for (const char* key : {"region", "country"}) {
      const QString part = o.value(QLatin1String(key)).toString().trimmed();
      if (!part.isEmpty() && part != title && !parts.contains(part)) parts << part;
    }
    out.push_back({idOf("geo-", i, lat.toDouble(), lon.toDouble()), title, parts.join(QStringLiteral(" · ")), lat.toDouble(),
                   lon.toDouble(), QStringLiteral("离线地名")});
  }
  return out;
}

std::vector<GPSGlobalPlaceResult> GPSPlaceSearchEngine::fromNominatim(const QByteArray& body, const QString& query) {
  std::vector<GPSGlobalPlaceResult> out;
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (!doc.isArray()) return out;
  const QJsonArray items = doc.array();
  for (int i = 0; i < items.size(); ++i) {
    const QJsonObject o = items[i].toObject();
    bool okLat = false, okLon = false;
    const double lat = o.value(QStringLiteral("lat")).toString().toDouble(&okLat);
    const double lon = o.value(QStringLiteral("lon")).toString().toDouble(&okLon);
    if (!okLat || !okLon) continue;
    const QString name = o.value(QStringLiteral("name")).toString().trimmed();
    QStringList parts;
    for (const QString& part : o.value(QStringLiteral("display_name")).toString().split(QLatin1Char(','))) {
      if (!part.trimmed().isEmpty()) parts << part.trimmed();
    }
    const QString title = !name.isEmpty() ? name : !parts.isEmpty() ? parts.front() : query;
    QString subtitle = parts.mid(1, 3).join(QStringLiteral(" · "));
    if (subtitle.isEmpty()) subtitle = QStringLiteral("全球地标检索");
    out.push_back({idOf("nom-", i, lat, lon), title, subtitle, lat, lon, QStringLiteral("全球地图")});
  }
  return out;
}

std::vector<GPSGlobalPlaceResult> GPSPlaceSearchEngine::fromPhoton(const QByteArray& body, const QString& query) {
  std::vector<GPSGlobalPlaceResult> out;
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (!doc.isObject()) return out;
  const QJsonArray features = doc.object().value(QStringLiteral("features")).toArray();
  for (int i = 0; i < features.size(); ++i) {
    const QJsonObject f = features[i].toObject();
    const QJsonArray c = f.value(QStringLiteral("geometry")).toObject().value(QStringLiteral("coordinates")).toArray();
    const QJsonValue properties = f.value(QStringLiteral("properties"));
    if (c.size() < 2 || !c[0].isDouble() || !c[1].isDouble() || !properties.isObject()) continue;
    const QJsonObject p = properties.toObject();
    const double lon = c[0].toDouble(), lat = c[1].toDouble();
    QString title = query;
    if (p.value(QStringLiteral("name")).isString()) {
      title = p.value(QStringLiteral("name")).toString();
    } else if (p.value(QStringLiteral("street")).isString()) {
      title = p.value(QStringLiteral("street")).toString();
    }
    QStringList parts;
    for (const char* key : {"city", "state", "country"}) {
      const QString v = p.value(QLatin1String(key)).toString();
      if (!v.isEmpty()) parts << v;
    }
    const QString subtitle = parts.isEmpty() ? QStringLiteral("全球 POI") : parts.join(QStringLiteral(" · "));
    out.push_back({idOf("pho-", i, lat, lon), title, subtitle, lat, lon, QStringLiteral("OSM")});
  }
  return out;
}

std::vector<GPSGlobalPlaceResult> GPSPlaceSearchEngine::merged(const std::vector<GPSGlobalPlaceResult>& all,
                                                               std::optional<MapCoordinate> bias) {
  std::vector<GPSGlobalPlaceResult> kept;
  for (const GPSGlobalPlaceResult& r : all) {
    if (!valid(r.latitude, r.longitude) || (std::abs(r.latitude) <= 0.0001 && std::abs(r.longitude) <= 0.0001)) continue;
    const bool near = std::any_of(kept.begin(), kept.end(), [&](const GPSGlobalPlaceResult& k) {
      const double km = MapGeometry::distanceKm(k.coordinate(), r.coordinate());
      return km < 0.15 || (km < 2.5 && k.title.toLower() == r.title.toLower());
    });
    if (!near) kept.push_back(r);
  }
  if (bias) {
    std::stable_sort(kept.begin(), kept.end(), [&](const GPSGlobalPlaceResult& a, const GPSGlobalPlaceResult& b) {
      const double da = MapGeometry::distanceKm(a.coordinate(), *bias), db = MapGeometry::distanceKm(b.coordinate(), *bias);
      const bool nearA = da <= 300, nearB = db <= 300;
      if (nearA != nearB) return nearA;
      return nearA && da < db;
    });
  }
  if (kept.size() > size_t(kLimit)) kept.resize(kLimit);
  return kept;
}
