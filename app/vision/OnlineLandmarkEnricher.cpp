#include "OnlineLandmarkEnricher.h"

#include "GraphemeText.h"
#include "GreatCircle.h"
#include "HttpLocalSearchProvider.h"
#include "core/ServiceHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace {

const QByteArray kEncyclopediaAgent = QByteArrayLiteral("OrvaneAI/1.0 (Linux Photo Atlas)");
const QByteArray kMapFeaturesAgent = QByteArrayLiteral("OrvaneAI/1.0");

OutsideRequest outsideRequest(QUrl url) {
  OutsideRequest request;
  request.url = std::move(url);
  request.idleTimeout = OnlineLandmarkEnricher::kIdleTimeout;
  request.wholeTimeout = OnlineLandmarkEnricher::kWholeTimeout;
  request.maxBodyBytes = OnlineLandmarkEnricher::kMaxBodyBytes;
  return request;
}

QUrl endpoint(const QUrl& base, const QString& path) {
  QString prefix = base.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment);
  while (prefix.endsWith(QLatin1Char('/'))) prefix.chop(1);
  return QUrl(prefix + path);
}

}  // namespace

int OnlineLandmarkEnricher::webRadius(double radiusMeters) {
  if (std::isnan(radiusMeters) || radiusMeters >= 10000) return 10000;
  return int(std::clamp(radiusMeters, 1500.0, 10000.0));
}

double OnlineLandmarkEnricher::localSearchRadius(double radiusMeters) {
  if (std::isnan(radiusMeters)) return 35000;
  return std::clamp(radiusMeters, 3000.0, 35000.0);
}

QString OnlineLandmarkEnricher::shortestDecimal(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QUrl OnlineLandmarkEnricher::encyclopediaUrl(const QUrl& base, MapCoordinate center, int radius) {
  const QString query = QStringLiteral("?action=query&list=geosearch&gscoord=%1%7C%2&gsradius=%3&gslimit=12&format=json")
                            .arg(shortestDecimal(center.latitude), shortestDecimal(center.longitude))
                            .arg(radius);
  return QUrl::fromEncoded(endpoint(base, QStringLiteral("/w/api.php")).toEncoded() + query.toLatin1(), QUrl::StrictMode);
}

QByteArray OnlineLandmarkEnricher::mapFeaturesBody(MapCoordinate center, int radius) {
  const QString around = QStringLiteral("(around:%1,%2,%3);")
                             .arg(radius)
                             .arg(shortestDecimal(center.latitude), shortestDecimal(center.longitude));
  const QStringList lines{
      QStringLiteral("[out:json][timeout:4];"),
      QStringLiteral("("),
      QStringLiteral("  node[\"tourism\"~\"attraction|museum|viewpoint|gallery\"][\"name\"]") + around,
      QStringLiteral("  node[\"historic\"~\"monument|castle|memorial|ruins\"][\"name\"]") + around,
      QStringLiteral("  node[\"natural\"~\"peak|waterfall|beach\"][\"name\"]") + around,
      QStringLiteral(");"),
      QStringLiteral("out body 12;"),
  };
  // Percent-encoded as a URL query's value, keeping the characters a query may hold.
  return "data=" + QUrl::toPercentEncoding(lines.join(QLatin1Char('\n')), "!$&'()*+,;=:@/?");
}

std::vector<OnlineDiscoveredLandmark> OnlineLandmarkEnricher::encyclopediaLandmarks(const QByteArray& body,
                                                                                    MapRegionTheme theme) {
  std::vector<OnlineDiscoveredLandmark> found;
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (!doc.isObject()) return found;
  const QJsonValue query = doc.object().value(QStringLiteral("query"));
  if (!query.isObject()) return found;
  const QJsonValue list = query.toObject().value(QStringLiteral("geosearch"));
  if (!list.isArray()) return found;
  static const char* const kSkipped[] = {"electoral", "municipality", "shire of", "list of", "选举", "行政区"};
  const QJsonArray entries = list.toArray();
  for (int i = 0; i < entries.size(); ++i) {
    const QJsonObject entry = entries[i].toObject();
    const QJsonValue title = entry.value(QStringLiteral("title"));
    const QJsonValue lat = entry.value(QStringLiteral("lat"));
    const QJsonValue lon = entry.value(QStringLiteral("lon"));
    if (!title.isString() || !lat.isDouble() || !lon.isDouble()) continue;
    const QString lower = title.toString().toLower();
    if (std::any_of(std::begin(kSkipped), std::end(kSkipped),
                    [&lower](const char* word) { return lower.contains(QString::fromUtf8(word)); })) {
      continue;
    }
    found.push_back({title.toString(), QStringLiteral("Wiki 实景地标"), lat.toDouble(), lon.toDouble(),
                     HandDrawnLandmarkKinds::infer(title.toString(), theme, i, {}), QStringLiteral("Wikipedia")});
  }
  return found;
}

std::vector<OnlineDiscoveredLandmark> OnlineLandmarkEnricher::mapFeatureLandmarks(const QByteArray& body,
                                                                                  MapRegionTheme theme) {
  std::vector<OnlineDiscoveredLandmark> found;
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (!doc.isObject()) return found;
  const QJsonValue list = doc.object().value(QStringLiteral("elements"));
  if (!list.isArray()) return found;
  const QJsonArray elements = list.toArray();
  for (int i = 0; i < elements.size(); ++i) {
    const QJsonObject element = elements[i].toObject();
    const QJsonValue lat = element.value(QStringLiteral("lat"));
    const QJsonValue lon = element.value(QStringLiteral("lon"));
    const QJsonValue tagsValue = element.value(QStringLiteral("tags"));
    if (!lat.isDouble() || !lon.isDouble() || !tagsValue.isObject()) continue;
    const QJsonObject tags = tagsValue.toObject();
    // A present "name:zh" decides, even when empty.
    QString name;
    if (tags.value(QStringLiteral("name:zh")).isString()) name = tags.value(QStringLiteral("name:zh")).toString();
    else if (tags.value(QStringLiteral("name")).isString()) name = tags.value(QStringLiteral("name")).toString();
    if (name.isEmpty()) continue;
    QStringList kindText;
    for (const char* key : {"tourism", "historic", "natural", "name"}) {
      const QJsonValue v = tags.value(QLatin1String(key));
      if (v.isString()) kindText << v.toString();
    }
    found.push_back({name, QStringLiteral("OSM 地标"), lat.toDouble(), lon.toDouble(),
                     HandDrawnLandmarkKinds::infer(kindText.join(QLatin1Char(' ')), theme, i, {}),
                     QStringLiteral("OpenStreetMap")});
  }
  return found;
}

QStringList OnlineLandmarkEnricher::localSearchQueries(MapRegionTheme theme) {
  switch (theme) {
    case MapRegionTheme::JapanWashi: return {QStringLiteral("神社 寺"), QStringLiteral("展望台 城")};
    case MapRegionTheme::ChinaCeladon: return {QStringLiteral("名胜古迹 公园"), QStringLiteral("地标 博物馆")};
    case MapRegionTheme::SouthernSun: return {QStringLiteral("landmark lookout"), QStringLiteral("botanic garden forest")};
    case MapRegionTheme::EuropePastel: return {QStringLiteral("cathedral museum"), QStringLiteral("landmark bridge")};
    case MapRegionTheme::EditorialGlobal: break;
  }
  return {QStringLiteral("landmark attraction"), QStringLiteral("park museum")};
}

std::vector<OnlineDiscoveredLandmark> OnlineLandmarkEnricher::merge(
    const std::vector<OnlineDiscoveredLandmark>& candidates, double radiusMeters, int limit) {
  std::vector<OnlineDiscoveredLandmark> accepted;
  if (limit <= 0) return accepted;
  const double threshold = std::max(0.35, radiusMeters / 20000);
  for (const OnlineDiscoveredLandmark& candidate : candidates) {
    const QString trimmed = candidate.name.trimmed();
    if (GraphemeText::length(trimmed) < 2) continue;
    const QString lower = trimmed.toLower();
    const bool repeat = std::any_of(accepted.begin(), accepted.end(), [&](const OnlineDiscoveredLandmark& a) {
      return a.name.toLower() == lower || GreatCircle::distanceKm(a.coordinate(), candidate.coordinate()) < threshold;
    });
    if (repeat) continue;
    accepted.push_back(candidate);
    if (int(accepted.size()) >= limit) break;
  }
  return accepted;
}

QCoro::Task<std::vector<OnlineDiscoveredLandmark>> OnlineLandmarkEnricher::queryEncyclopedia(QUrl base,
                                                                                             MapCoordinate center,
                                                                                             int radius,
                                                                                             MapRegionTheme theme) {
  if (base.isEmpty()) co_return std::vector<OnlineDiscoveredLandmark>{};
  OutsideRequest request = outsideRequest(encyclopediaUrl(base, center, radius));
  request.headers = {{"User-Agent", kEncyclopediaAgent}};
  const HttpReply reply = co_await ServiceHttp::outside(std::move(request));
  if (!reply.isOk()) co_return std::vector<OnlineDiscoveredLandmark>{};
  co_return encyclopediaLandmarks(reply.body, theme);
}

QCoro::Task<std::vector<OnlineDiscoveredLandmark>> OnlineLandmarkEnricher::queryMapFeatures(QUrl base,
                                                                                            MapCoordinate center,
                                                                                            int radius,
                                                                                            MapRegionTheme theme) {
  if (base.isEmpty()) co_return std::vector<OnlineDiscoveredLandmark>{};
  OutsideRequest request = outsideRequest(endpoint(base, QStringLiteral("/api/interpreter")));
  request.verb = "POST";
  request.body = mapFeaturesBody(center, radius);
  request.contentType = "application/x-www-form-urlencoded";
  request.headers = {{"User-Agent", kMapFeaturesAgent}};
  const HttpReply reply = co_await ServiceHttp::outside(std::move(request));
  if (!reply.isOk()) co_return std::vector<OnlineDiscoveredLandmark>{};
  co_return mapFeatureLandmarks(reply.body, theme);
}

QCoro::Task<std::vector<OnlineDiscoveredLandmark>> OnlineLandmarkEnricher::queryLocalSearch(
    const LocalSearchProvider* provider, MapCoordinate center, double radius, MapRegionTheme theme) {
  std::vector<OnlineDiscoveredLandmark> found;
  if (!provider) co_return found;
  const QStringList queries = localSearchQueries(theme);
  for (int q = 0; q < 2 && q < queries.size(); ++q) {
    const auto items = co_await provider->search(queries[q], center, 2 * radius);
    if (!items) continue;
    for (int p = 0; p < 4 && p < int(items->size()); ++p) {
      const LocalSearchItem& item = (*items)[size_t(p)];
      if (item.name.isEmpty()) continue;
      found.push_back({item.name, item.locality.value_or(QStringLiteral("热门地标")), item.coordinate.latitude,
                       item.coordinate.longitude, HandDrawnLandmarkKinds::infer(item.name, theme, q * 4 + p, {}),
                       QStringLiteral("Nominatim")});
    }
  }
  co_return found;
}

QCoro::Task<std::vector<OnlineDiscoveredLandmark>> OnlineLandmarkEnricher::fetchRegionalLandmarks(
    MapCoordinate center, double radiusMeters, MapRegionTheme theme, int limit) {
  const OnlineLandmarkSources sources = OnlineLandmarkSources::fromSettings();
  std::unique_ptr<LocalSearchProvider> localSearch;
  if (!sources.localSearch.isEmpty()) localSearch = std::make_unique<HttpLocalSearchProvider>(sources.localSearch);
  co_return co_await fetchRegionalLandmarks(center, radiusMeters, theme, limit, sources, localSearch.get());
}

QCoro::Task<std::vector<OnlineDiscoveredLandmark>> OnlineLandmarkEnricher::fetchRegionalLandmarks(
    MapCoordinate center, double radiusMeters, MapRegionTheme theme, int limit, OnlineLandmarkSources sources,
    const LocalSearchProvider* localSearch) {
  // Nothing switched on: nothing leaves the machine, and the answer is at once.
  if (limit <= 0 || (sources.isEmpty() && !localSearch)) co_return std::vector<OnlineDiscoveredLandmark>{};
  const int R = webRadius(radiusMeters);
  // All four start now; each runs until its first wait.
  auto a = queryEncyclopedia(sources.encyclopediaZh, center, R, theme);
  auto b = queryEncyclopedia(sources.encyclopediaEn, center, R, theme);
  auto c = queryMapFeatures(sources.mapFeatures, center, std::min(R, 8000), theme);
  auto d = queryLocalSearch(localSearch, center, localSearchRadius(radiusMeters), theme);
  std::vector<OnlineDiscoveredLandmark> all = co_await a;
  for (auto* next : {&d, &c, &b}) {
    std::vector<OnlineDiscoveredLandmark> more = co_await *next;
    all.insert(all.end(), more.begin(), more.end());
  }
  co_return merge(all, radiusMeters, limit);
}
